#include "correlation/window_lags.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/worker_pool.h"

namespace velmo {
namespace {

constexpr double kRate = 2000.0;  // analysis samples per second
constexpr double kPi = 3.141592653589793;
// Tuning constant: eight samples either side of the read position keep the
// interpolation's error well below the windows' own scatter.
constexpr std::int64_t kHalfTaps = 8;
constexpr std::int64_t kShortestWindow = 4000;  // two seconds

// Tuning constant: the kernel is tabulated at 1/2048 of a sample; the
// nearest phase is off by 1/4096 of a sample at most, far below what a
// window can resolve.
constexpr std::int64_t kPhases = 2048;

// Hann-windowed sinc taps for every phase: row p holds the weights of samples
// base - kHalfTaps + 1 ... base + kHalfTaps for a read at base + p / kPhases.
const std::vector<float>& sinc_table() {
  static const std::vector<float> table = [] {
    std::vector<float> t(static_cast<std::size_t>((kPhases + 1) * 2 * kHalfTaps));
    for (std::int64_t p = 0; p <= kPhases; ++p) {
      const double frac = static_cast<double>(p) / static_cast<double>(kPhases);
      for (std::int64_t i = 0; i < 2 * kHalfTaps; ++i) {
        const double u = frac + static_cast<double>(kHalfTaps - 1 - i);
        const double sinc = u == 0.0 ? 1.0 : std::sin(kPi * u) / (kPi * u);
        const double window = 0.5 + 0.5 * std::cos(kPi * u / static_cast<double>(kHalfTaps));
        t[static_cast<std::size_t>(p * 2 * kHalfTaps + i)] = static_cast<float>(sinc * window);
      }
    }
    return t;
  }();
  return table;
}

// Where x is read at a position: the sample at or before it, and the
// tabulated phase nearest its fraction.
struct ReadPoint {
  std::int64_t base = 0;
  std::int64_t phase = 0;
};
ReadPoint read_point(double position) {
  const double base = std::floor(position);
  const double scaled = (position - base) * static_cast<double>(kPhases);
  // Rounds half away from zero as llround does, for a fraction that is never
  // negative, without a call per sample.
  std::int64_t phase = static_cast<std::int64_t>(scaled);
  if (scaled - static_cast<double>(phase) >= 0.5) ++phase;
  return {static_cast<std::int64_t>(base), phase};
}

// x read at a fractional position; zero outside x.
float read_at(const std::vector<float>& x, const std::vector<float>& table, double position) {
  const auto [b, phase] = read_point(position);
  const std::int64_t size = static_cast<std::int64_t>(x.size());
  if (phase == 0) return b >= 0 && b < size ? x[static_cast<std::size_t>(b)] : 0.0f;
  if (phase == kPhases) return b + 1 >= 0 && b + 1 < size ? x[static_cast<std::size_t>(b + 1)] : 0.0f;
  const float* taps = table.data() + phase * 2 * kHalfTaps;
  const std::int64_t k0 = b - kHalfTaps + 1;
  double sum = 0.0;
  for (std::int64_t i = 0; i < 2 * kHalfTaps; ++i) {
    const std::int64_t k = k0 + i;
    if (k < 0 || k >= size) continue;
    sum += static_cast<double>(x[static_cast<std::size_t>(k)]) * static_cast<double>(taps[i]);
  }
  return static_cast<float>(sum);
}

// out[j] = x read at origin + speed * j. Four reads at a time, each summed
// in its own order as read_at sums it: their additions overlap instead of
// waiting on one another.
void read_line_of(const std::vector<float>& x, double origin, double speed, std::vector<float>& out) {
  const std::vector<float>& table = sinc_table();
  constexpr std::int64_t kLanes = 4;
  constexpr std::int64_t kTaps = 2 * kHalfTaps;
  const std::int64_t n = static_cast<std::int64_t>(out.size());
  const std::int64_t size = static_cast<std::int64_t>(x.size());
  std::int64_t j = 0;
  for (; j + kLanes <= n; j += kLanes) {
    const float* xs[kLanes];
    const float* taps[kLanes];
    // Each read falls between two samples inside x (interior), or on one
    // sample inside x (whole): then it is that sample, as a read at a
    // clock's own rate always is.
    bool interior = true, whole = true;
    for (std::int64_t l = 0; l < kLanes; ++l) {
      const ReadPoint p = read_point(origin + speed * static_cast<double>(j + l));
      const std::int64_t k0 = p.base - kHalfTaps + 1;
      const std::int64_t on = p.phase == kPhases ? p.base + 1 : p.base;
      const bool between = p.phase != 0 && p.phase != kPhases;
      interior = interior && between && k0 >= 0 && k0 + kTaps <= size;
      whole = whole && !between && on >= 0 && on < size;
      xs[l] = x.data() + (interior ? k0 : whole ? on : 0);
      taps[l] = table.data() + (interior ? p.phase * kTaps : 0);
    }
    if (whole) {
      for (std::int64_t l = 0; l < kLanes; ++l) out[static_cast<std::size_t>(j + l)] = *xs[l];
      continue;
    }
    if (!interior) {
      for (std::int64_t l = 0; l < kLanes; ++l)
        out[static_cast<std::size_t>(j + l)] = read_at(x, table, origin + speed * static_cast<double>(j + l));
      continue;
    }
    // Four sums of their own, held apart so that they stay in registers.
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (std::int64_t i = 0; i < kTaps; ++i) {
      s0 += static_cast<double>(xs[0][i]) * static_cast<double>(taps[0][i]);
      s1 += static_cast<double>(xs[1][i]) * static_cast<double>(taps[1][i]);
      s2 += static_cast<double>(xs[2][i]) * static_cast<double>(taps[2][i]);
      s3 += static_cast<double>(xs[3][i]) * static_cast<double>(taps[3][i]);
    }
    float* into = out.data() + j;
    into[0] = static_cast<float>(s0);
    into[1] = static_cast<float>(s1);
    into[2] = static_cast<float>(s2);
    into[3] = static_cast<float>(s3);
  }
  for (; j < n; ++j)
    out[static_cast<std::size_t>(j)] = read_at(x, table, origin + speed * static_cast<double>(j));
}

}  // namespace

std::vector<WindowLag> measure_window_lags(const std::vector<float>& a, const std::vector<float>& b,
                                           LagGuess guess, double reach, WindowScratch& scratch,
                                           SummedCorrelation* summed, std::int64_t stride) {
  std::vector<WindowLag> out;
  const double speed = 1.0 + guess.rate;
  const double lenA = static_cast<double>(a.size());
  // The samples n of b whose expected place in a, offset + speed * n, lies in a.
  const double offsetSamples = guess.offset * kRate;
  const double first = std::max(0.0, std::ceil(-offsetSamples / speed));
  const double last = std::min(static_cast<double>(b.size()), std::floor((lenA - offsetSamples) / speed));
  if (!(last - first >= static_cast<double>(kShortestWindow))) return out;
  const std::int64_t overlap = static_cast<std::int64_t>(last - first);
  // Shorter windows on a short overlap, so that a window in a pause does not
  // leave too few for a line.
  const std::int64_t longest = static_cast<std::int64_t>(kLagWindowSeconds * kRate);
  const std::int64_t shortest =
      std::clamp(overlap / 3, static_cast<std::int64_t>(kShortestLineWindowSeconds * kRate),
                 static_cast<std::int64_t>(kShortLagWindowSeconds * kRate));
  const std::int64_t window = std::min(overlap, std::clamp(overlap / kWindowsWanted, shortest, longest));
  const std::int64_t count = overlap / window;
  // The windows sit in the middle of the overlap; what is left over is split
  // between its two ends.
  const std::int64_t begin = static_cast<std::int64_t>(first) + (overlap - count * window) / 2;
  const std::int64_t spread = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(reach * kRate)));
  const std::int64_t partLenA = window + 2 * spread;

  // Only lags 0 ... 2 * spread are read, where the window lies wholly inside
  // the part of a: a transform as long as the part keeps them clear of the
  // wrap-around.
  const int log2Size = fft_log2_for(static_cast<std::uint64_t>(partLenA));
  if (scratch.windowsLog2 != log2Size) {
    forget_windows(scratch);
    scratch.windowsLog2 = log2Size;
  }
  std::unique_ptr<RealFft>& slot = scratch.plans[log2Size];
  if (!slot) slot = std::make_unique<RealFft>(log2Size);
  const RealFft& plan = *slot;
  const LagWindow lags{0, 2 * spread};
  const std::size_t lagCount = static_cast<std::size_t>(2 * spread + 1);
  const std::int64_t step = count >= kStridedWindows ? std::max<std::int64_t>(1, stride) : 1;

  // Which windows of b are whitened into the kept ones, decided here, in
  // order, so that each worker writes only its own windows' slots.
  struct Window {
    std::int64_t start = 0;
    ClipSpectrum* kept = nullptr;  // null: whitened into the worker's own
    bool whiten = true;            // false: kept from an earlier reading
  };
  std::vector<Window> windows;
  for (std::int64_t k = 0; k < count; k += step) {
    Window w{begin + k * window};
    if (const auto kept = scratch.windowsB.find({w.start, window}); kept != scratch.windowsB.end()) {
      w.kept = &kept->second;
      w.whiten = false;
    } else if (scratch.windowsB.size() < kKeptWindows) {
      w.kept = &scratch.windowsB.try_emplace({w.start, window}).first->second;
    }
    windows.push_back(w);
  }

  out.resize(windows.size());
  // Each window's correlation over its own spread (zero for a window whose
  // lags are all alike), added up in window order once all are read.
  std::vector<float> shares(summed ? windows.size() * lagCount : 0, 0.0f);
  const int workers = std::max(1, std::min<int>(scratch.workers, static_cast<int>(windows.size())));
  if (scratch.perWorker.size() < static_cast<std::size_t>(workers))
    scratch.perWorker.resize(static_cast<std::size_t>(workers));
  std::atomic<int> nextWorker{0};
  share_items(0, windows.size(), workers, [&](WorkItems& items) {
    WindowWorkerScratch& own = scratch.perWorker[static_cast<std::size_t>(nextWorker.fetch_add(1))];
    for (std::uint64_t n = 0; items.next(n);) {
      const Window& win = windows[n];
      ClipSpectrum& spectrumB = win.kept ? *win.kept : own.spectrumB;
      if (win.whiten) {
        own.partB.assign(b.begin() + win.start, b.begin() + win.start + window);
        whiten_clip(plan, own.partB, own.padded, spectrumB);
      }
      // A first guess (rate exactly zero) reads a from a whole sample on,
      // without interpolation. A refined guess reads it from the expected
      // place, so the peak lies close to a whole lag, where the parabola
      // through it has no bias: off a whole lag, the bias would follow the
      // fraction as the drift sweeps it and bend the line.
      const double expected =
          offsetSamples + speed * static_cast<double>(win.start) - static_cast<double>(spread);
      const double origin = guess.rate == 0.0 ? std::floor(expected) : expected;
      own.partA.resize(static_cast<std::size_t>(partLenA));
      read_line_of(a, origin, speed, own.partA);
      whiten_clip(plan, own.partA, own.padded, own.spectrumA);
      cross_correlate(plan, own.spectrumA, spectrumB, own.pair);
      const PairOutcome peak = search_window(own.pair.correlation, lags);
      // Sample start + j of b meets position j + lag of the part of a, which
      // is origin + speed * (j + lag) in a; taken at the window's centre.
      const double centre = static_cast<double>(window) / 2.0;
      WindowLag& w = out[n];
      w.time = (static_cast<double>(win.start) + centre) / kRate;
      w.offset = (origin + speed * (centre + peak.lag)) / kRate - w.time;
      w.score = peak.score;
      if (summed && peak.sd > 0.0)
        for (std::size_t lag = 0; lag < lagCount; ++lag)
          shares[n * lagCount + lag] =
              static_cast<float>(static_cast<double>(own.pair.correlation[lag]) / peak.sd);
    }
  });
  if (summed) {
    summed->lags.assign(lagCount, 0.0f);
    summed->lagSeconds = speed / kRate;
    for (std::size_t n = 0; n < windows.size(); ++n)
      for (std::size_t lag = 0; lag < lagCount; ++lag) summed->lags[lag] += shares[n * lagCount + lag];
  }
  return out;
}

}  // namespace velmo
