#include "correlation/drifting_match.h"

#include <algorithm>
#include <cmath>

#include "correlation/pair_drift.h"
#include "correlation/smeared_peak.h"

namespace velmo {
namespace {

constexpr double kRate = 2000.0;  // analysis samples per second
// Tuning constant: runs of lags over unrelated sound stand out by up to
// about 6; only a run above this is worth the windows' cost.
constexpr float kSmearedScore = 8.0f;

}  // namespace

DriftingMatch match_through_drift(const std::vector<float>& a, const std::vector<float>& b,
                                  std::span<const float> r, LagWindow window, WindowScratch& scratch) {
  DriftingMatch out;
  if (std::min(a.size(), b.size()) < kShortestDriftingClip) return out;
  const double shorter = static_cast<double>(std::min(a.size(), b.size()));
  const std::int64_t widest = static_cast<std::int64_t>(std::ceil(kLargestDrift * shorter));
  const SmearedPeak smeared = find_smeared_peak(r, window.lo, window.hi, widest);
  if (!smeared.found || !(smeared.score >= kSmearedScore)) return out;
  const PairDrift d = estimate_pair_drift(a, b, smeared.centre / kRate,
                                          static_cast<double>(smeared.width) / kRate + 0.05, scratch);
  if (!d.found) return out;
  // The joins read a pair's offset at the middle of its overlap, where the
  // whole clips' peak of a drifting pair lies.
  const double speed = 1.0 + d.rate;
  const double from = std::max(0.0, -d.offset / speed);
  const double to = std::min(static_cast<double>(b.size()) / kRate,
                             (static_cast<double>(a.size()) / kRate - d.offset) / speed);
  out.found = true;
  out.offset = d.offset + d.rate * (from + to) / 2.0;
  out.score = d.score;
  return out;
}

}  // namespace velmo
