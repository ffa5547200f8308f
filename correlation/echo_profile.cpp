/*
 * Measures how strongly a signal resembles itself at short delays. The middle minute at most is
 * whitened, its power spectrum is transformed back into an autocorrelation, and the result is
 * scaled so that lag 0 is 1. The lookup then reads that vector by lag, and an all-zero profile,
 * returned for unusable input, reads as no echo.
 */
#include "correlation/echo_profile.h"

#include <algorithm>
#include <cmath>

#include "correlation/real_fft.h"
#include "correlation/whitening.h"

namespace velmo {
namespace {

// A minute of analysis signal: long enough to average over many sounds,
// short enough for a small transform.
constexpr std::size_t kStretch = 120000;

}  // namespace

std::vector<float> echo_profile(const std::vector<float>& signal, std::int64_t maxLag) {
  std::vector<float> profile(static_cast<std::size_t>(maxLag) + 1, 0.0f);
  const std::size_t length = std::min(signal.size(), kStretch);
  if (length <= profile.size()) return profile;
  const std::size_t begin = (signal.size() - length) / 2;
  const std::vector<float> stretch(signal.begin() + static_cast<std::ptrdiff_t>(begin),
                                   signal.begin() + static_cast<std::ptrdiff_t>(begin + length));
  // Zero padding past length + maxLag keeps the short lags free of wrap-around.
  int log2Size = 1;
  while ((std::size_t{1} << log2Size) < length + profile.size()) ++log2Size;
  const RealFft plan(log2Size);
  LargeBuffer<float> padded;
  ClipSpectrum spectrum;
  whiten_clip(plan, stretch, padded, spectrum);
  for (std::size_t k = 0; k < spectrum.re.size(); ++k) {
    spectrum.re[k] = spectrum.re[k] * spectrum.re[k] + spectrum.im[k] * spectrum.im[k];
    spectrum.im[k] = 0.0f;
  }
  std::vector<float> r(plan.size());
  plan.inverse(spectrum.re.data(), spectrum.im.data(), r.data());
  // Written as a negation so that NaN is rejected along with zero.
  if (!(r[0] > 0.0f)) return profile;
  // Dividing by lag 0 also cancels any constant scale left by the transforms.
  for (std::size_t k = 0; k < profile.size(); ++k) profile[k] = r[k] / r[0];
  return profile;
}

// Takes the largest magnitude within one sample of lag, so inverted echoes count too. Lags outside
// the profile are skipped and give 0.
float echo_at(const std::vector<float>& profile, std::int64_t lag) {
  float best = 0.0f;
  for (std::int64_t k = lag - 1; k <= lag + 1; ++k)
    if (k >= 0 && k < static_cast<std::int64_t>(profile.size()))
      best = std::max(best, std::fabs(profile[static_cast<std::size_t>(k)]));
  return best;
}

}  // namespace velmo
