#include "correlation/window_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "correlation/pair_matching.h"
#include "correlation/real_fft.h"
#include "correlation/whitening.h"

namespace velmo {

WindowMatch match_near(const std::vector<float>& a, const std::vector<float>& b, double expected,
                       double reach, std::int64_t minOverlap, std::size_t peakCount,
                       std::int64_t minSeparation) {
  WindowMatch out;
  const std::int64_t lenA = static_cast<std::int64_t>(a.size());
  const std::int64_t lenB = static_cast<std::int64_t>(b.size());
  const LagWindow whole = pair_lag_window(a.size(), b.size(), minOverlap);
  const std::int64_t centre = std::llround(expected);
  const std::int64_t spread = static_cast<std::int64_t>(std::ceil(reach));
  const std::int64_t lo = std::max(whole.lo, centre - spread);
  const std::int64_t hi = std::min(whole.hi, centre + spread);
  if (hi < lo) return out;

  // Sample n of b meets sample n + lag of a: b's samples that meet a at some
  // lag of the window, and a's samples that they can meet.
  const std::int64_t b0 = std::max<std::int64_t>(0, -hi), b1 = std::min(lenB, lenA - lo);
  const std::int64_t a0 = std::max<std::int64_t>(0, b0 + lo), a1 = std::min(lenA, b1 + hi);
  const std::vector<float> partA(a.begin() + a0, a.begin() + a1);
  const std::vector<float> partB(b.begin() + b0, b.begin() + b1);

  const RealFft plan(fft_log2_for(partA.size() + partB.size()));
  LargeBuffer<float> padded;
  ClipSpectrum spectrumA, spectrumB;
  whiten_clip(plan, partA, padded, spectrumA);
  whiten_clip(plan, partB, padded, spectrumB);
  PairScratch scratch;
  cross_correlate(plan, spectrumA, spectrumB, scratch);
  // A lag of the parts is the clips' lag less what was cut from each.
  const std::int64_t shift = b0 - a0;
  const LagWindow window{lo + shift, hi + shift};
  const PairOutcome peak = search_window(scratch.correlation, window);
  out.found = true;
  out.lag = peak.lag - static_cast<double>(shift);
  out.score = peak.score;
  out.inverted = correlation_at(scratch.correlation, peak.peakLag) < 0.0f;
  out.peaks = separated_peaks(scratch.correlation, window, peak, peakCount, minSeparation);
  for (PeakCandidate& c : out.peaks) {
    c.peakLag -= shift;
    c.lag -= static_cast<double>(shift);
  }
  return out;
}

}  // namespace velmo
