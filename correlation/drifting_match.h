// Matching through drift: a pair of long clips whose whole clips' peak is too
// weak, because one device's clock drifts and spreads the peak over many
// lags, is looked for again. The correlation summed over runs of lags points
// to where the spread peak lies; the windows along the overlap then confirm
// it, each with a sharp peak of its own, and rate it with their combined
// score.
//
//   DriftingMatch m = match_through_drift(signalA, signalB, scratch.correlation, window, windowScratch);
//   if (m.found && m.score >= minScore) accept(m.offset);
#pragma once

#include <span>
#include <vector>

#include "correlation/pair_matching.h"
#include "correlation/window_lags.h"

namespace velmo {

struct DriftingMatch {
  bool found = false;
  double offset =
      0.0;  // seconds: the second clip's middle of the overlap lies this much later on the first's clock
  float score = 0.0f;  // the agreeing windows' combined score
};

// Tuning constant: within five minutes even 300 ppm spreads a peak over
// 180 lags at most, which leaves a clear overlap standing well above
// minScore; shorter clips are not looked for again.
inline constexpr std::size_t kShortestDriftingClip = 600000;  // analysis samples

// a and b are the pair's analysis signals (first and second, borrowed), r
// their correlation over window (as match_pair leaves it).
DriftingMatch match_through_drift(const std::vector<float>& a, const std::vector<float>& b,
                                  std::span<const float> r, LagWindow window, WindowScratch& scratch);

}  // namespace velmo
