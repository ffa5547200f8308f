#include "correlation/pair_matching.h"

#include <algorithm>
#include <cmath>

#include "platform/memory.h"

namespace velmo {

LagWindow pair_lag_window(std::uint64_t lenA, std::uint64_t lenB, std::int64_t minOverlap) {
  return LagWindow{minOverlap - static_cast<std::int64_t>(lenB),
                   static_cast<std::int64_t>(lenA) - minOverlap};
}

void cross_correlate(const RealFft& plan, const ClipSpectrum& a, const ClipSpectrum& b,
                     PairScratch& scratch) {
  // The cross spectrum A conj(B) transforms back to the correlation: r[tau]
  // is large when sample n + tau of the first clip matches sample n of the
  // second.
  const std::uint64_t m = plan.half();
  size_scratch(scratch.crossRe, m);
  size_scratch(scratch.crossIm, m);
  size_scratch(scratch.correlation, plan.size());
  plan.inverse_of_cross(a.re.data(), a.im.data(), b.re.data(), b.im.data(), scratch.crossRe.data(),
                        scratch.crossIm.data(), scratch.correlation.data());
}

double peak_fraction(std::span<const float> r, LagWindow window, std::int64_t lag) {
  // Signed values, so an inverted copy (a negative peak) is refined as well.
  if (!(window.lo < lag && lag < window.hi)) return 0.0;
  const double yBefore = correlation_at(r, lag - 1);
  const double yPeak = correlation_at(r, lag);
  const double yAfter = correlation_at(r, lag + 1);
  const double den = (yBefore - (yPeak + yPeak)) + yAfter;
  if (!(std::fabs(den) > 1e-12)) return 0.0;
  double delta = ((yBefore - yAfter) * 0.5) / den;
  delta = std::min(delta, 0.5);
  delta = std::max(delta, -0.5);
  return delta;
}

PairOutcome search_window(std::span<const float> r, LagWindow window) {
  // Strongest magnitude in the window, the lowest lag on a tie; the window's
  // mean and spread of magnitudes rate how far it stands out.
  double sumAbs = 0.0;
  double sumSq = 0.0;
  float peak = -1.0f;
  std::int64_t peakLag = window.lo;
  for (std::int64_t lag = window.lo; lag <= window.hi; ++lag) {
    const float v = std::fabs(correlation_at(r, lag));
    sumAbs += static_cast<double>(v);
    sumSq += static_cast<double>(v) * static_cast<double>(v);
    if (v > peak) {
      peak = v;
      peakLag = lag;
    }
  }
  const double count = static_cast<double>(window.hi - window.lo + 1);
  const double mean = sumAbs / count;
  double variance = sumSq / count - mean * mean;
  if (variance < 0.0) variance = 0.0;
  const double sd = std::sqrt(variance);

  PairOutcome out;
  out.windowEmpty = false;
  out.peakLag = peakLag;
  // A peak on the edge of the window has no neighbour on one side and keeps
  // its whole lag.
  out.lag = static_cast<double>(peakLag) + peak_fraction(r, window, peakLag);
  out.score = static_cast<float>((static_cast<double>(peak) - mean) / std::max(sd, 1e-12));
  out.mean = mean;
  out.sd = sd;
  return out;
}

PairOutcome match_pair(const RealFft& plan, const ClipSpectrum& a, const ClipSpectrum& b, std::uint64_t lenA,
                       std::uint64_t lenB, std::int64_t minOverlap, PairScratch& scratch) {
  const LagWindow window = pair_lag_window(lenA, lenB, minOverlap);
  if (window.hi < window.lo) return PairOutcome{};
  cross_correlate(plan, a, b, scratch);
  return search_window(scratch.correlation, window);
}

}  // namespace velmo
