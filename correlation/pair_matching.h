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
#include <span>
#include <vector>

#include "correlation/real_fft.h"
#include "correlation/whitening.h"
#include "platform/memory.h"

namespace velmo {

// A worker's scratch arrays, sized on first use and reused for every pair.
struct PairScratch {
  LargeBuffer<float> crossRe;      // M floats
  LargeBuffer<float> crossIm;      // M floats
  LargeBuffer<float> correlation;  // N floats
};

// What correlating one pair yields.
struct PairOutcome {
  bool windowEmpty = true;   // the clips cannot overlap by minOverlap samples
  std::int64_t peakLag = 0;  // samples: second starts this much after first
  double lag = 0.0;          // samples, the peak lag refined to a fraction of a sample
  float score = 0.0f;        // 0 for an empty window
  double mean = 0.0;         // the window's mean and spread of |correlation|
  double sd = 0.0;
};

// The lags searched for two clips of lenA and lenB samples (second after
// first): those at which they overlap by at least minOverlap samples.
// Empty when hi < lo.
struct LagWindow {
  std::int64_t lo = 0;
  std::int64_t hi = -1;
};
LagWindow pair_lag_window(std::uint64_t lenA, std::uint64_t lenB, std::int64_t minOverlap);

// Fills scratch.correlation (N floats) with the cross-correlation of the
// whitened spectra a and b (M bins each): r[lag] for lag >= 0, r[N + lag]
// below.
void cross_correlate(const RealFft& plan, const ClipSpectrum& a, const ClipSpectrum& b, PairScratch& scratch);

// The correlation at a lag: lags below zero wrap to the end of the array.
inline float correlation_at(std::span<const float> r, std::int64_t lag) {
  const std::int64_t n = static_cast<std::int64_t>(r.size());
  return r[static_cast<std::size_t>(lag >= 0 ? lag : n + lag)];
}

// The strongest |r| over the lags of a non-empty window, the lowest lag on a
// tie, refined to a fraction of a sample and rated against the window's mean
// and spread.
PairOutcome search_window(std::span<const float> r, LagWindow window);

// Vertex of the parabola through the signed values around lag (half a sample
// at most either way); 0 on the window's edges, where a neighbour is missing.
double peak_fraction(std::span<const float> r, LagWindow window, std::int64_t lag);

// Correlates the whitened spectra a and b (M bins each) of two clips with
// lenA and lenB samples, over the lags where they overlap by at least
// minOverlap samples; the plan's N must be at least lenA + lenB.
PairOutcome match_pair(const RealFft& plan, const ClipSpectrum& a, const ClipSpectrum& b, std::uint64_t lenA,
                       std::uint64_t lenB, std::int64_t minOverlap, PairScratch& scratch);

}  // namespace velmo
