// Window search: the best peak of two clips' correlation within a narrow
// range of lags around an expected offset, for clips that a clock has
// already placed to within a second or so. Only the stretches of the two
// signals that can meet at those lags are whitened and correlated, so a
// search costs a small transform however long the clips are; and because
// the window is narrow, a lower score is already trustworthy.
//
//   WindowMatch m = match_near(signalA, signalB, clockLag, 5000, 4000);
//   if (m.found && m.score >= threshold) lag = m.lag;
#pragma once

#include <cstdint>
#include <vector>

#include "correlation/peak_candidates.h"

namespace velmo {

struct WindowMatch {
  bool found = false;     // the window holds a lag at which the clips overlap by minOverlap
  double lag = 0.0;       // samples: start of b minus start of a, to a fraction of a sample
  float score = 0.0f;     // peak over the window's mean, in standard deviations
  bool inverted = false;  // the peak is negative
  // The window's highest separated peaks, best first (the best is lag and
  // score above), at lags of b after a: a loop shows its periods here.
  std::vector<PeakCandidate> peaks;
};

// Searches the lag of b after a (samples) within expected +- reach, among the
// lags at which the signals (borrowed) overlap by at least minOverlap samples;
// keeps up to peakCount separated peaks, minSeparation lags apart at least.
WindowMatch match_near(const std::vector<float>& a, const std::vector<float>& b, double expected,
                       double reach, std::int64_t minOverlap, std::size_t peakCount = 8,
                       std::int64_t minSeparation = 3);

}  // namespace velmo
