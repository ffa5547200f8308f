// Peak candidates: the few highest separated peaks of a pair's correlation,
// not just the best one. A pair whose next peak is nearly as high as its best
// (a loop in the music, a repeated sound, an echo) is ambiguous, and the
// timeline can only settle it with other pairs.
//
//   const PairOutcome best = search_window(r, window);
//   std::vector<PeakCandidate> peaks = separated_peaks(r, window, best, 6, 3);
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "correlation/pair_matching.h"

namespace velmo {

struct PeakCandidate {
  std::int64_t peakLag = 0;  // samples: second starts this much after first
  double lag = 0.0;          // samples, refined to a fraction of a sample
  float score = 0.0f;        // (|r| - mean) / sd over the pair's window
  bool inverted = false;     // the correlation is negative there: one clip hears the other inverted
};

// A correlated pair with its candidates, best first (pairs whose best peak
// reaches minScore).
struct PairPeaks {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::vector<PeakCandidate> peaks;
};

// The local maxima of |r| over the window, highest first (the lower lag on a
// tie), each at least minSeparation lags from every higher one kept; at most
// count. stats carries the window's mean and sd (from search_window), so the
// scores are on the pair's own scale and the first candidate is its best peak.
std::vector<PeakCandidate> separated_peaks(std::span<const float> r, LagWindow window,
                                           const PairOutcome& stats, std::size_t count,
                                           std::int64_t minSeparation);

}  // namespace velmo
