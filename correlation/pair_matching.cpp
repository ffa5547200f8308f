#include "correlation/pair_matching.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "platform/stderr_channels.h"

namespace velmo {
namespace {

// The correlation at a lag: lags below zero wrap to the end of the array.
float at_lag(const std::vector<float>& r, std::int64_t lag) {
  const std::int64_t n = static_cast<std::int64_t>(r.size());
  return r[static_cast<std::size_t>(lag >= 0 ? lag : n + lag)];
}

}  // namespace

PairOutcome match_pair(const RealFft& plan, const ClipSpectrum& a, const ClipSpectrum& b,
                       std::uint64_t lenA, std::uint64_t lenB, std::int64_t minOverlap,
                       PairScratch& scratch) {
  PairOutcome out;
  const std::int64_t lo = minOverlap - static_cast<std::int64_t>(lenB);
  const std::int64_t hi = static_cast<std::int64_t>(lenA) - minOverlap;
  if (hi < lo) return out;

  // The cross spectrum A conj(B) transforms back to the correlation: r[tau]
  // is large when sample n + tau of the first clip matches sample n of the
  // second.
  const std::uint64_t m = plan.half();
  scratch.crossRe.resize(m);
  scratch.crossIm.resize(m);
  scratch.correlation.resize(plan.size());
  float* cr = scratch.crossRe.data();
  float* ci = scratch.crossIm.data();
  const float* ar = a.re.data();
  const float* ai = a.im.data();
  const float* br = b.re.data();
  const float* bi = b.im.data();
  for (std::uint64_t k = 0; k < m; ++k) {
    cr[k] = ar[k] * br[k] + ai[k] * bi[k];
    ci[k] = ai[k] * br[k] - ar[k] * bi[k];
  }
  plan.inverse(cr, ci, scratch.correlation.data());
  const std::vector<float>& r = scratch.correlation;

  // Strongest magnitude in the window, the lowest lag on a tie; the window's
  // mean and spread of magnitudes rate how far it stands out.
  double sumAbs = 0.0;
  double sumSq = 0.0;
  float peak = -1.0f;
  std::int64_t peakLag = lo;
  for (std::int64_t lag = lo; lag <= hi; ++lag) {
    const float v = std::fabs(at_lag(r, lag));
    sumAbs += static_cast<double>(v);
    sumSq += static_cast<double>(v) * static_cast<double>(v);
    if (v > peak) {
      peak = v;
      peakLag = lag;
    }
  }
  const double count = static_cast<double>(hi - lo + 1);
  const double mean = sumAbs / count;
  double variance = sumSq / count - mean * mean;
  if (variance < 0.0) variance = 0.0;
  const double sd = std::sqrt(variance);

  // Vertex of the parabola through the signed values around the peak, so an
  // inverted copy (a negative peak) is refined as well. A peak on the edge of
  // the window has no neighbour on one side and keeps its whole lag.
  double delta = 0.0;
  if (lo < peakLag && peakLag < hi) {
    const double yBefore = at_lag(r, peakLag - 1);
    const double yPeak = at_lag(r, peakLag);
    const double yAfter = at_lag(r, peakLag + 1);
    const double den = (yBefore - (yPeak + yPeak)) + yAfter;
    if (std::fabs(den) > 1e-12) {
      delta = ((yBefore - yAfter) * 0.5) / den;
      delta = std::min(delta, 0.5);
      delta = std::max(delta, -0.5);
    }
  }

  out.windowEmpty = false;
  out.peakLag = peakLag;
  out.lag = static_cast<double>(peakLag) + delta;
  out.score = static_cast<float>((static_cast<double>(peak) - mean) / std::max(sd, 1e-12));
  return out;
}

}  // namespace velmo
