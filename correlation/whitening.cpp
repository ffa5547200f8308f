#include "correlation/whitening.h"

#include <algorithm>
#include <cmath>

#include "platform/memory.h"

namespace velmo {

void whiten_clip(const RealFft& plan, const std::vector<float>& signal, std::vector<float>& padded,
                 ClipSpectrum& out) {
  const std::uint64_t n = plan.size();
  const std::uint64_t m = plan.half();
  const std::uint64_t length = signal.size();
  size_scratch(padded, n);
  std::fill(padded.begin() + static_cast<std::ptrdiff_t>(length), padded.end(), 0.0f);
  if (length > 0) {
    double sum = 0.0;
    for (float v : signal) sum += static_cast<double>(v);
    const float mean = static_cast<float>(sum / static_cast<double>(length));
    for (std::uint64_t i = 0; i < length; ++i) padded[i] = signal[i] - mean;
  }

  size_scratch(out.re, m);
  size_scratch(out.im, m);
  float* re = out.re.data();
  float* im = out.im.data();
  plan.forward(padded.data(), re, im);
  re[0] = 0.0f;
  im[0] = 0.0f;

  // The padded samples are spent once transformed; their buffer holds the
  // weights, so whitening a clip needs no allocation of its own.
  float* weight = padded.data();
  double total = 0.0;
  for (std::uint64_t k = 0; k < m; ++k) {
    weight[k] = powf(sqrtf(re[k] * re[k] + im[k] * im[k]), 0.8f);
    total += static_cast<double>(weight[k]);
  }
  // The floor keeps weak bins (a hundredth of the mean weight and below)
  // from being lifted to full weight; the 1e-12 keeps silence at zero.
  const float floorF = static_cast<float>(std::max(1e-12, (total / static_cast<double>(m)) * 0.01));
  for (std::uint64_t k = 0; k < m; ++k) {
    const float d = weight[k] + floorF;
    re[k] = re[k] / d;
    im[k] = im[k] / d;
  }
}

}  // namespace velmo
