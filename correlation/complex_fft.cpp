#include "correlation/complex_fft.h"

#include <cmath>
#include <stdexcept>

#include "correlation/fft_paths.h"

namespace velmo {
ComplexFft::ComplexFft(unsigned log2Size, FftPath path) : log2Size_(log2Size), size_(0), path_(path) {
  if (log2Size > 31) throw std::invalid_argument("complex FFT size out of range");
  if (!fft_path_supported(path)) throw std::invalid_argument("instruction set not available");
  size_ = std::uint64_t{1} << log2Size;
  twiddleCos_.assign(size_, 0.0f);
  twiddleSin_.assign(size_, 0.0f);
  bitReverse_.assign(size_, 0);

  for (std::uint64_t span = 2; span <= size_; span *= 2) {
    const std::uint64_t base = span / 2 - 1;
    for (std::uint64_t k = 0; k < span / 2; ++k) {
      const double angle = twiddle_angle(k, span);
      twiddleCos_[base + k] = static_cast<float>(std::cos(angle));
      twiddleSin_[base + k] = static_cast<float>(std::sin(angle));
    }
  }
  for (std::uint64_t i = 0; i < size_; ++i) {
    std::uint32_t reversed = 0;
    for (unsigned b = 0; b < log2Size; ++b) {
      reversed |= static_cast<std::uint32_t>((i >> b) & 1u) << (log2Size - 1 - b);
    }
    bitReverse_[i] = reversed;
  }
}

void ComplexFft::transform(float* re, float* im, int direction) const {
  const fft_detail::ComplexTables tables{twiddleCos_.data(), twiddleSin_.data(), bitReverse_.data(), size_};
  fft_detail::complex_transform(path_, tables, re, im, direction > 0);
}

}  // namespace velmo
