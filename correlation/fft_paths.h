// Entry points of the transform kernels, one per instruction set, chosen by
// the plan's FftPath. The plans hand over their tables; the kernels own
// nothing and allocate nothing.
//
//   fft_detail::ComplexTables t{cosTable, sinTable, bitReverse, size};
//   fft_detail::complex_transform(FftPath::sse2, t, re, im, /*inverse=*/false);
#pragma once

#include <cstdint>

#include "correlation/complex_fft.h"

namespace velmo::fft_detail {

struct ComplexTables {
  const float* twiddleCos;  // span L at L/2 - 1 ... L - 2
  const float* twiddleSin;
  const std::uint32_t* bitReverse;
  std::uint64_t size;  // M, a power of two
};

struct SplitTables {
  const float* cos;  // cos(k (-2pi) / N), k = 0 ... M-1
  const float* sin;
};

void complex_transform(FftPath path, const ComplexTables& tables, float* re, float* im, bool inverse);

void real_forward(FftPath path, const ComplexTables& tables, const SplitTables& split, const float* signal,
                  float* re, float* im);

// Two spectra of M bins whose cross spectrum A[k] conj(B[k]) an inverse
// transforms back.
struct CrossBins {
  const float* aRe;
  const float* aIm;
  const float* bRe;
  const float* bIm;
};

// cross: null to transform re and im back, else the spectra whose cross
// spectrum to transform back, re and im then serving as scratch.
void real_inverse(FftPath path, const ComplexTables& tables, const SplitTables& split, const CrossBins* cross,
                  float* re, float* im, float* signal);

}  // namespace velmo::fft_detail
