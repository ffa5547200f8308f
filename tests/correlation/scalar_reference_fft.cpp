/*
 * Computes a real transform of N points through a complex one of M = N/2. The forward direction
 * packs even samples as real and odd samples as imaginary parts, runs complex() in place, then
 * separates the two interleaved spectra and joins them into M bins; the inverse undoes these steps
 * in the opposite order. Both share the tables filled once by the constructor, and neither scales
 * its result.
 */
#include "scalar_reference_fft.h"

#include <cmath>
#include <utility>

namespace velmo::test {

ScalarReferenceFft::ScalarReferenceFft(int log2Size)
    : n_(std::uint64_t{1} << log2Size), m_(n_ / 2), bits_(static_cast<unsigned>(log2Size - 1)) {
  // Span s occupies s/2 entries from s/2 - 1 on. For M = 8 the spans 2, 4 and 8 fill entries 0,
  // 1-2 and 3-6, and the last entry stays unused.
  twCos_.assign(m_, 0.0f);
  twSin_.assign(m_, 0.0f);
  for (std::uint64_t span = 2; span <= m_; span *= 2) {
    for (std::uint64_t k = 0; k < span / 2; ++k) {
      const double a = (static_cast<double>(k) * -6.283185307179586) / static_cast<double>(span);
      twCos_[span / 2 - 1 + k] = static_cast<float>(std::cos(a));
      twSin_[span / 2 - 1 + k] = static_cast<float>(std::sin(a));
    }
  }
  for (std::uint64_t i = 0; i < m_; ++i) {
    std::uint32_t j = 0;
    for (unsigned b = 0; b < bits_; ++b) j |= static_cast<std::uint32_t>((i >> b) & 1u) << (bits_ - 1 - b);
    bitReverse_.push_back(j);
  }
  for (std::uint64_t k = 0; k < m_; ++k) {
    const double a = (static_cast<double>(k) * -6.283185307179586) / static_cast<double>(n_);
    splitCos_.push_back(static_cast<float>(std::cos(a)));
    splitSin_.push_back(static_cast<float>(std::sin(a)));
  }
}

void ScalarReferenceFft::complex(float* re, float* im, bool inverse) const {
  for (std::uint64_t i = 0; i < m_; ++i) {
    const std::uint64_t j = bitReverse_[i];
    // Reversal is its own inverse, so each pair is swapped only from its smaller index; a second
    // swap would undo the first.
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (std::uint64_t span = 2; span <= m_; span *= 2) {
    const std::uint64_t h = span / 2;
    for (std::uint64_t g = 0; g < m_; g += span) {
      for (std::uint64_t k = 0; k < h; ++k) {
        const float c = twCos_[h - 1 + k];
        const float s = twSin_[h - 1 + k];
        const float xr = re[g + h + k];
        const float xi = im[g + h + k];
        float tr;
        float ti;
        // The inverse multiplies by the conjugate twiddle, c - i s, from the same tables.
        if (inverse) {
          tr = c * xr + s * xi;
          ti = c * xi - xr * s;
        } else {
          tr = xr * c - xi * s;
          ti = xr * s + c * xi;
        }
        // The difference is stored first because the sum overwrites re[g + k] and im[g + k], which
        // it still needs.
        re[g + h + k] = re[g + k] - tr;
        im[g + h + k] = im[g + k] - ti;
        re[g + k] = re[g + k] + tr;
        im[g + k] = im[g + k] + ti;
      }
    }
  }
}

void ScalarReferenceFft::forward(const float* signal, float* re, float* im) const {
  for (std::uint64_t i = 0; i < m_; ++i) {
    re[i] = signal[2 * i];
    im[i] = signal[2 * i + 1];
  }
  complex(re, im, false);
  // Bin 0 is the even sum plus the odd sum. Their difference, the Nyquist bin, is dropped, and
  // im[0] may be cleared only after this read.
  re[0] = re[0] + im[0];
  im[0] = 0.0f;
  for (std::uint64_t k = 1; k <= m_ / 2; ++k) {
    const std::uint64_t j = m_ - k;
    // Bins k and M - k are rewritten together, so all four values are read first. At k = M/2 both
    // are the same bin and receive the same result twice.
    const float zkr = re[k], zki = im[k], zjr = re[j], zji = im[j];
    const float ck = splitCos_[k], sk = splitSin_[k], cj = splitCos_[j], sj = splitSin_[j];
    const float t = (zki + zji) / 2;
    const float u = (zkr + zjr) / 2;
    const float v = (zjr - zkr) / 2;
    re[k] = ck * t + u - sk * v;
    im[k] = sk * t + v * ck + (zki - zji) / 2;
    re[j] = cj * t + u + sj * v;
    im[j] = sj * t - v * cj + (zji - zki) / 2;
  }
}

void ScalarReferenceFft::inverse(float* re, float* im, float* signal) const {
  // The caller's re and im serve as workspace and do not keep their bins.
  re[0] = 0.0f;
  im[0] = 0.0f;
  for (std::uint64_t k = 1; k <= m_ / 2; ++k) {
    const std::uint64_t j = m_ - k;
    const float xkr = re[k], xki = im[k], xjr = re[j], xji = im[j];
    const float ck = splitCos_[k], sk = splitSin_[k], cj = splitCos_[j], sj = splitSin_[j];
    const float a = (xkr + xjr) / 2;
    const float p = (xkr - xjr) / 2;
    const float q = (xki + xji) / 2;
    const float d = (xki - xji) / 2;
    re[k] = a - (ck * q - sk * p);
    im[k] = d + (ck * p + sk * q);
    re[j] = a - (cj * q + sj * p);
    im[j] = (sj * q - cj * p) - d;
  }
  complex(re, im, true);
  for (std::uint64_t i = 0; i < m_; ++i) {
    signal[2 * i] = re[i];
    signal[2 * i + 1] = im[i];
  }
}

}  // namespace velmo::test
