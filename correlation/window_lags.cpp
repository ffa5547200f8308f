#include "correlation/window_lags.h"

#include <algorithm>
#include <cmath>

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

// x read at a fractional position; zero outside x.
float read_at(const std::vector<float>& x, const std::vector<float>& table, double position) {
  const double base = std::floor(position);
  const std::int64_t b = static_cast<std::int64_t>(base);
  const std::int64_t size = static_cast<std::int64_t>(x.size());
  const std::int64_t phase = std::llround((position - base) * static_cast<double>(kPhases));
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
  if (!scratch.plan || scratch.plan->log2_size() != log2Size) {
    scratch.plan = std::make_unique<RealFft>(log2Size);
    forget_windows(scratch);
  }
  const LagWindow lags{0, 2 * spread};
  out.reserve(static_cast<std::size_t>(count));
  if (summed) {
    summed->lags.assign(static_cast<std::size_t>(2 * spread + 1), 0.0f);
    summed->lagSeconds = speed / kRate;
  }
  const std::int64_t step = count >= kStridedWindows ? std::max<std::int64_t>(1, stride) : 1;
  for (std::int64_t k = 0; k < count; k += step) {
    const std::int64_t start = begin + k * window;
    const ClipSpectrum* spectrumB = nullptr;
    if (const auto kept = scratch.windowsB.find({start, window}); kept != scratch.windowsB.end()) {
      spectrumB = &kept->second;
    } else {
      ClipSpectrum& into = scratch.windowsB.size() < kKeptWindows
                               ? scratch.windowsB.try_emplace({start, window}).first->second
                               : scratch.spectrumB;
      scratch.partB.assign(b.begin() + start, b.begin() + start + window);
      whiten_clip(*scratch.plan, scratch.partB, scratch.padded, into);
      spectrumB = &into;
    }
    // A first guess (rate exactly zero) reads a from a whole sample on,
    // without interpolation. A refined guess reads it from the expected
    // place, so the peak lies close to a whole lag, where the parabola
    // through it has no bias: off a whole lag, the bias would follow the
    // fraction as the drift sweeps it and bend the line.
    const double expected = offsetSamples + speed * static_cast<double>(start) - static_cast<double>(spread);
    const double origin = guess.rate == 0.0 ? std::floor(expected) : expected;
    scratch.partA.resize(static_cast<std::size_t>(partLenA));
    const std::vector<float>& table = sinc_table();
    for (std::int64_t j = 0; j < partLenA; ++j) {
      scratch.partA[static_cast<std::size_t>(j)] = read_at(a, table, origin + speed * static_cast<double>(j));
    }
    whiten_clip(*scratch.plan, scratch.partA, scratch.padded, scratch.spectrumA);
    cross_correlate(*scratch.plan, scratch.spectrumA, *spectrumB, scratch.pair);
    const PairOutcome peak = search_window(scratch.pair.correlation, lags);
    // Sample start + j of b meets position j + lag of the part of a, which is
    // origin + speed * (j + lag) in a; taken at the window's centre.
    const double centre = static_cast<double>(window) / 2.0;
    WindowLag w;
    w.time = (static_cast<double>(start) + centre) / kRate;
    w.offset = (origin + speed * (centre + peak.lag)) / kRate - w.time;
    w.score = peak.score;
    out.push_back(w);
    if (summed && peak.sd > 0.0)
      for (std::size_t lag = 0; lag < summed->lags.size(); ++lag)
        summed->lags[lag] += static_cast<float>(static_cast<double>(scratch.pair.correlation[lag]) / peak.sd);
  }
  return out;
}

}  // namespace velmo
