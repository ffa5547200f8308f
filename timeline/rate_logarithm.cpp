#include "timeline/rate_logarithm.h"

namespace velmo {
namespace {

// Enough terms for either series to settle for |rate| up to about 0.9; a
// stray value past that (or a NaN) ends here instead of looping on.
constexpr int kMostTerms = 400;

}  // namespace

double rate_logarithm(double rate) {
  // log(1 + r) = 2 atanh(u) = 2 (u + u^3/3 + u^5/5 + ...) with u = r / (2 + r):
  // |u| is under a third for r in -0.5 ... 1, so each term is a ninth of the
  // one before, and u keeps r's relative precision however small r is.
  const double u = rate / (2.0 + rate);
  const double uu = u * u;
  double sum = 0.0;
  double power = u;
  for (int n = 1; n < kMostTerms; n += 2) {
    const double next = sum + power / n;
    if (next == sum) break;
    sum = next;
    power *= uu;
  }
  return 2.0 * sum;
}

double rate_from_logarithm(double value) {
  // exp(v) - 1 = v + v^2/2! + v^3/3! + ..., summed without the leading 1 so
  // that a drift of a few ppm keeps every digit.
  double sum = 0.0;
  double term = value;
  for (int n = 2; n < kMostTerms; ++n) {
    const double next = sum + term;
    if (next == sum) break;
    sum = next;
    term = term * value / n;
  }
  return sum;
}

}  // namespace velmo
