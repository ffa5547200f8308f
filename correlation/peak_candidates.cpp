#include "correlation/peak_candidates.h"

#include <algorithm>
#include <cmath>

namespace velmo {
namespace {

// Tuning constant: local maxima lower than this many standard deviations over
// the mean are never worth keeping, and skipping them keeps the sort short
// on windows of millions of lags.
constexpr double kLeastScore = 3.0;

struct LocalMax {
  float magnitude;
  std::int64_t lag;
};

}  // namespace

std::vector<PeakCandidate> separated_peaks(std::span<const float> r, LagWindow window,
                                           const PairOutcome& stats, std::size_t count,
                                           std::int64_t minSeparation) {
  std::vector<PeakCandidate> kept;
  if (window.hi < window.lo || count == 0) return kept;
  const double sd = std::max(stats.sd, 1e-12);
  const double floor = stats.mean + kLeastScore * sd;

  // Plateaus count once, at their lowest lag.
  std::vector<LocalMax> maxima;
  for (std::int64_t lag = window.lo; lag <= window.hi; ++lag) {
    const float v = std::fabs(correlation_at(r, lag));
    if (static_cast<double>(v) < floor) continue;
    if (lag > window.lo && !(v > std::fabs(correlation_at(r, lag - 1)))) continue;
    if (lag < window.hi && v < std::fabs(correlation_at(r, lag + 1))) continue;
    maxima.push_back(LocalMax{v, lag});
  }
  std::sort(maxima.begin(), maxima.end(), [](const LocalMax& x, const LocalMax& y) {
    return x.magnitude != y.magnitude ? x.magnitude > y.magnitude : x.lag < y.lag;
  });

  for (const LocalMax& m : maxima) {
    const bool near = std::any_of(kept.begin(), kept.end(), [&](const PeakCandidate& k) {
      return std::llabs(k.peakLag - m.lag) < minSeparation;
    });
    if (near) continue;
    PeakCandidate c;
    c.peakLag = m.lag;
    c.lag = static_cast<double>(m.lag) + peak_fraction(r, window, m.lag);
    c.score = static_cast<float>((static_cast<double>(m.magnitude) - stats.mean) / sd);
    c.inverted = correlation_at(r, m.lag) < 0.0f;
    kept.push_back(c);
    if (kept.size() == count) break;
  }
  return kept;
}

}  // namespace velmo
