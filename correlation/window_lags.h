// Window lags: the lag of two clips measured window by window along their
// overlap, for clocks that drift apart. Each window of the second clip is
// correlated with the stretch of the first clip where the expected line puts
// it, read at the expected rate, within a narrow range of lags; so a window
// costs a transform of a few windows' length however long the clips are, and
// a rate guessed close enough keeps the window's peak sharp.
//
//   std::vector<WindowLag> lags = measure_window_lags(a, b, {offset, 0.0}, 0.5, scratch);
//   for (const WindowLag& w : lags) points.push_back({w.time, w.offset, w.score * w.score});
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "correlation/pair_matching.h"
#include "correlation/real_fft.h"
#include "correlation/whitening.h"

namespace velmo {

// Where the second clip's moment t (seconds on its clock) is expected on the
// first clip's clock: t + offset + rate * t.
struct LagGuess {
  double offset = 0.0;  // seconds
  double rate = 0.0;    // seconds per second
};

// One window's result: its centre `time` on the second clip's clock lies at
// time + offset on the first clip's clock.
struct WindowLag {
  double time = 0.0;    // seconds
  double offset = 0.0;  // seconds, refined to a fraction of a sample
  float score = 0.0f;   // the window's peak over its lags' mean, in standard deviations
};

// One worker's buffers for reading a window.
struct WindowWorkerScratch {
  std::vector<float> partA, partB;
  LargeBuffer<float> padded;
  ClipSpectrum spectrumA, spectrumB;
  PairScratch pair;
};

// Buffers and the transform plans, kept from window to window and pair to
// pair, for windows read on `workers` workers at once. The windows come out
// the same whatever the number.
struct WindowScratch {
  explicit WindowScratch(int workerCount = 1) : workers(workerCount) {}
  int workers = 1;
  // A pair's readings alternate between a few transform sizes: their plans
  // are kept by size, as their tables take long to make.
  std::map<int, std::unique_ptr<RealFft>> plans;
  int windowsLog2 = 0;  // the transform size of the windows kept
  std::vector<WindowWorkerScratch> perWorker;
  // The second clip's whitened windows by first sample and length, kept
  // while one pair is read again at a refined rate: its windows stay where
  // they were, and only the first clip is read anew. At most kKeptWindows
  // are kept (8 MB at 2^15 points); others are whitened each time.
  std::map<std::pair<std::int64_t, std::int64_t>, ClipSpectrum> windowsB;
};
inline constexpr std::size_t kKeptWindows = 64;

// Forgets the second clip's windows, before reading another pair.
inline void forget_windows(WindowScratch& scratch) { scratch.windowsB.clear(); }

// Tuning constants: 16 s windows give a clear peak on ordinary sound and,
// with a reach of up to 0.19 s, fit a transform of 2^15 points; an overlap
// shorter than six of them gets six windows, of 8 s at least, and one
// shorter than three of those gets three, of 4 s at least. Lines through
// 4 s windows state their rate's uncertainty as truly as longer ones (on
// generated shoots, overlaps of 12 to 24 s missed their true rate by 0.39
// stated deviations at the median and 3.8 at the 99th percentile, against
// 0.40 and 2.9 over 48 s); through 3 s windows (9 to 12 s), by 0.51 and 4.1.
inline constexpr double kLagWindowSeconds = 16.0;
inline constexpr double kShortLagWindowSeconds = 8.0;
inline constexpr double kShortestLineWindowSeconds = 4.0;
inline constexpr std::int64_t kWindowsWanted = 6;

// The windows' correlations added up lag by lag, each over its own spread.
// Read at a rate close to the clocks' own, every window peaks at the same
// lag, so the sum shows the pair's peaks (a direct sound and its room's
// reflections) as sharply as clips that keep time would.
struct SummedCorrelation {
  std::vector<float> lags;  // from guess - reach to guess + reach
  double lagSeconds = 0.0;  // between neighbouring lags, on the first clip's clock
};

// Tuning constant: a stride thins only overlaps of at least this many windows.
inline constexpr std::int64_t kStridedWindows = 24;

// Measures the lag in consecutive windows of the second clip b across its
// overlap with the first clip a (analysis signals at 2000 samples per
// second, borrowed), each searched within guess +- reach seconds. An overlap
// shorter than one window but at least two seconds long is one window.
// With summed, also adds the windows' correlations up into it. With
// stride, an overlap of at least kStridedWindows windows is read in every
// stride-th window alone.
std::vector<WindowLag> measure_window_lags(const std::vector<float>& a, const std::vector<float>& b,
                                           LagGuess guess, double reach, WindowScratch& scratch,
                                           SummedCorrelation* summed = nullptr, std::int64_t stride = 1);

}  // namespace velmo
