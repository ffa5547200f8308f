// Pair drift: where the second clip of a pair lies on the first clip's clock
// from its first sample to its last, when the two devices' clocks run at
// slightly different rates. The lag is measured window by window along the
// overlap and a robust line is fitted through it; the windows are then read
// again at the fitted rate, so that even a fast drift leaves every window's
// peak sharp, and the line fitted once more.
//
//   WindowScratch scratch;
//   PairDrift d = estimate_pair_drift(first, second, offset, 0.3, scratch);
//   if (d.found) place(d.offset, d.rate);
#pragma once

#include <cstddef>
#include <vector>

#include "correlation/window_lags.h"

namespace velmo {

// A peak of the windows' summed correlation beside the one the line follows,
// standing out by kEchoPeakFloor at least.
struct LinePeak {
  double shift = 0.0;  // seconds from the line, later > 0
  float share = 0.0f;  // its height over the followed peak's
  float score = 0.0f;  // how far it stands out of the summed correlation, in standard deviations
};

struct PairDrift {
  bool found = false;       // enough windows agree on one line
  double offset = 0.0;      // seconds: the second clip's first sample lies here on the first clip's clock
  double rate = 0.0;        // seconds per second: the second's moment t lies at offset + t * (1 + rate)
  double rateSd = 0.0;      // seconds per second
  double centre = 0.0;      // seconds of the second clip: the middle of the windows, where the line is surest
  double centreSd = 0.0;    // seconds: of the line's offset there
  float score = 0.0f;       // the agreeing windows' scores combined: sqrt of the sum of their squares
  std::size_t windows = 0;  // measured along the overlap (also when not found)
  std::size_t agreeing = 0;  // of them, on the line
  // The other peaks the windows share: the direct sound and the room's
  // reflections, which the line did not follow.
  std::vector<LinePeak> otherPeaks;
};

// Tuning constant: a window whose peak stands out less than this is what the
// largest of a few thousand lags of unrelated sound reaches, and is not used.
inline constexpr float kWindowScoreFloor = 7.0f;
// Tuning constant: a peak of the windows' summed correlation beside the
// line is kept from this on. Near the line, where a room's reflections lie,
// unrelated sound reaches about 3.5 over a few hundred lags; the direct
// sound of a far microphone often stands out less than a window's floor.
inline constexpr float kEchoPeakFloor = 4.0f;

// Tuning constant: clocks of cameras, recorders and phones stay within
// 300 ppm of each other.
inline constexpr double kLargestDrift = 300e-6;

// Whether windows that show no line at the clocks' common rate are read
// again at trial rates up to kLargestDrift either way: clocks that drift
// fast blur a short window's peak over several lags (200 ppm over 10 s is
// 2 ms), which a rate near their own keeps sharp.
enum class TrialRates { kNone, kWhereNoLine };

// Estimates the drift of the second clip b against the first clip a
// (analysis signals at 2000 samples per second, borrowed), searching around
// offset +- reach seconds, the lag at the middle of their overlap. Found when
// at least three windows, and at least half of those that stand out, agree
// on a line.
PairDrift estimate_pair_drift(const std::vector<float>& a, const std::vector<float>& b, double offset,
                              double reach, WindowScratch& scratch, TrialRates trials = TrialRates::kNone);

}  // namespace velmo
