#include "correlation/whitening.h"

#include <algorithm>
#include <cmath>

#include "platform/memory.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace velmo {

void whiten_clip(const RealFft& plan, const std::vector<float>& signal, LargeBuffer<float>& padded,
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
  // weights, so whitening a clip needs no allocation of its own. The
  // magnitudes and the divisions run four bins at a time, each lane with the
  // float operations of one bin; powf and the sum in bin order stay one by
  // one.
  float* weight = padded.data();
  std::uint64_t k = 0;
#ifdef __SSE2__
  for (; k + 4 <= m; k += 4) {
    const __m128 r = _mm_loadu_ps(re + k);
    const __m128 i = _mm_loadu_ps(im + k);
    _mm_storeu_ps(weight + k, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(r, r), _mm_mul_ps(i, i))));
  }
#endif
  for (; k < m; ++k) weight[k] = sqrtf(re[k] * re[k] + im[k] * im[k]);
  double total = 0.0;
  for (k = 0; k < m; ++k) {
    weight[k] = powf(weight[k], 0.8f);
    total += static_cast<double>(weight[k]);
  }
  // The floor keeps weak bins (a hundredth of the mean weight and below)
  // from being lifted to full weight; the 1e-12 keeps silence at zero.
  const float floorF = static_cast<float>(std::max(1e-12, (total / static_cast<double>(m)) * 0.01));
  k = 0;
#ifdef __SSE2__
  const __m128 floor4 = _mm_set1_ps(floorF);
  for (; k + 4 <= m; k += 4) {
    const __m128 d = _mm_add_ps(_mm_loadu_ps(weight + k), floor4);
    _mm_storeu_ps(re + k, _mm_div_ps(_mm_loadu_ps(re + k), d));
    _mm_storeu_ps(im + k, _mm_div_ps(_mm_loadu_ps(im + k), d));
  }
#endif
  for (; k < m; ++k) {
    const float d = weight[k] + floorF;
    re[k] = re[k] / d;
    im[k] = im[k] / d;
  }
}

}  // namespace velmo
