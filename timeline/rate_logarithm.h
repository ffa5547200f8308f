// Clock rates as logarithms and back: log(1 + rate) and exp(value) - 1, from
// additions, multiplications and divisions alone. The C libraries' log1p and
// expm1 may differ in their last bit between platforms; these give the same
// bits wherever doubles are IEEE and no multiply-add is fused, so a refined
// placement is the same on every platform. Accurate to a few units in the
// last place for |rate| below 0.5, far wider than any clock drifts.
//
//   const double sum = rate_logarithm(50e-6) + rate_logarithm(-30e-6);
//   const double rate = rate_from_logarithm(sum);  // (1 + 50e-6) * (1 - 30e-6) - 1
#pragma once

namespace velmo {

// log(1 + rate); rate in seconds per second, above -1.
double rate_logarithm(double rate);

// exp(value) - 1, the inverse of rate_logarithm.
double rate_from_logarithm(double value);

}  // namespace velmo
