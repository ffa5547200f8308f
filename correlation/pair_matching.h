// Pair matching: cross-correlates two clips' whitened spectra, finds the
// strongest peak among the lags where the clips overlap by at least a given
// number of samples, refines it to a fraction of a sample and rates how far
// it stands out. Pure: spectra in, one outcome out; which pairs to match and
// what score is enough is the caller's business.
//
//   PairScratch scratch;
//   PairOutcome o = match_pair(plan, a, b, lenA, lenB, 4000, scratch);
//   if (!o.windowEmpty && o.score >= minScore) accept(o.lag);
#pragma once

#include <cstdint>
#include <vector>

#include "correlation/real_fft.h"
#include "correlation/whitening.h"

namespace velmo {

// A worker's scratch arrays, sized on first use and reused for every pair.
struct PairScratch {
  std::vector<float> crossRe;      // M floats
  std::vector<float> crossIm;      // M floats
  std::vector<float> correlation;  // N floats
};

// What correlating one pair yields.
struct PairOutcome {
  bool windowEmpty = true;   // the clips cannot overlap by minOverlap samples
  std::int64_t peakLag = 0;  // samples: second starts this much after first
  double lag = 0.0;          // samples, the peak lag refined to a fraction of a sample
  float score = 0.0f;        // 0 for an empty window
};

// Correlates the whitened spectra a and b (M bins each) of two clips with
// lenA and lenB samples, over the lags where they overlap by at least
// minOverlap samples; the plan's N must be at least lenA + lenB.
PairOutcome match_pair(const RealFft& plan, const ClipSpectrum& a, const ClipSpectrum& b,
                       std::uint64_t lenA, std::uint64_t lenB, std::int64_t minOverlap,
                       PairScratch& scratch);

}  // namespace velmo
