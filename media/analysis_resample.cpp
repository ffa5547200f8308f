// Second stage of the rate reduction: a 33-tap smoothing filter and linear
// interpolation from the decimated rate onto the 2000-per-second grid.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "media/decimator.h"
#include "media/analysis_resample.h"
#include "media/fir_kernel.h"
#include "platform/memory.h"

namespace velmo {

namespace {

constexpr std::size_t kSmoothTaps = 33;
constexpr std::size_t kHalf = 16;
// Smoothed values computed per window (a tuning constant); the smoothed
// signal is never held whole, so a long clip costs only its two signals.
constexpr std::size_t kWindow = 16384;

}  // namespace

std::vector<float> resample_to_analysis_rate(const std::vector<float>& decimated, double rate) {
  const std::size_t n = decimated.size();
  if (n == 0) return {};
  if (std::fabs(rate - kAnalysisRate) < 1e-9) return decimated;

  const std::vector<float> taps = design_lowpass(static_cast<int>(kSmoothTaps), 0.45 * kAnalysisRate / rate);
  const double step = rate / kAnalysisRate;
  const double length = std::trunc(static_cast<double>(n - 1) / step);
  if (!(length >= 1.0)) return {};
  // A very low source rate asks for many output samples per input sample;
  // a length beyond what a vector can hold is an allocation failure.
  std::vector<float> signal;
  if (length > static_cast<double>(signal.max_size())) throw std::length_error("analysis signal too long");
  size_scratch(signal, static_cast<std::size_t>(length));

  std::uint32_t offsets[kSmoothTaps];
  for (std::size_t i = 0; i < kSmoothTaps; ++i) offsets[i] = static_cast<std::uint32_t>(i);

  // z[k] = sum over i of taps[i] * y[k + i - 16], zero outside y; the window
  // holds z[lo .. hi) and the extended input it needs.
  std::vector<float> extended(kWindow + kSmoothTaps - 1);
  std::vector<float> z(kWindow);
  std::size_t lo = 0, hi = 0;
  auto fill_window = [&](std::size_t from) {
    lo = from;
    hi = std::min(n, from + kWindow);
    const std::size_t count = hi - lo;
    for (std::size_t e = 0; e < count + kSmoothTaps - 1; ++e) {
      // extended index lo + e corresponds to y[lo + e - 16]
      const std::size_t k = lo + e;
      extended[e] = (k >= kHalf && k - kHalf < n) ? decimated[k - kHalf] : 0.0f;
    }
    fir_outputs(taps.data(), offsets, kSmoothTaps, extended.data(), count, z.data());
  };

  for (std::size_t i = 0; i < signal.size(); ++i) {
    // Position, fraction and blend in double; the sample is stored as float.
    const double p = static_cast<double>(i) * step;
    const std::size_t j = std::min(static_cast<std::size_t>(p), n - 1);
    const std::size_t j1 = std::min(j + 1, n - 1);
    if (j < lo || j1 >= hi) fill_window(j);
    const double zj = z[j - lo];
    const double zj1 = z[j1 - lo];
    signal[i] = static_cast<float>(zj + (zj1 - zj) * (p - static_cast<double>(j)));
  }
  return signal;
}

}  // namespace velmo
