#include "correlation/complex_fft.h"

#include <cmath>
#include <stdexcept>

#include "correlation/fft_paths.h"
#include "platform/memory.h"
#include "platform/worker_pool.h"

namespace velmo {
ComplexFft::ComplexFft(unsigned log2Size, FftPath path, int threads)
    : log2Size_(log2Size), size_(0), path_(path) {
  if (log2Size > 31) throw std::invalid_argument("complex FFT size out of range");
  if (!fft_path_supported(path)) throw std::invalid_argument("instruction set not available");
  size_ = std::uint64_t{1} << log2Size;
  size_scratch(twiddleCos_, size_);
  size_scratch(twiddleSin_, size_);
  size_scratch(bitReverse_, size_);

  // Only the widest span's twiddles are evaluated. Twiddle k of span L is
  // twiddle k (M/L) of span M to the bit: twiddle_angle scales the product
  // and the divisor by the same power of two, which changes no rounding. A
  // plan of 2^22 points is thus built with half the cos and sin calls.
  const std::uint64_t widest = size_ / 2;
  float* cosWidest = twiddleCos_.data() + (widest > 0 ? widest - 1 : 0);
  float* sinWidest = twiddleSin_.data() + (widest > 0 ? widest - 1 : 0);
  for_ranges_in_parallel(widest, widest >= kSharedTableEntries ? threads : 1,
                         [&](std::uint64_t begin, std::uint64_t end) {
                           for (std::uint64_t k = begin; k < end; ++k) {
                             const double angle = twiddle_angle(k, size_);
                             cosWidest[k] = static_cast<float>(std::cos(angle));
                             sinWidest[k] = static_cast<float>(std::sin(angle));
                           }
                         });
  for (std::uint64_t half = widest / 2, stride = 2; half >= 1; half /= 2, stride *= 2) {
    for (std::uint64_t k = 0; k < half; ++k) {
      twiddleCos_[half - 1 + k] = twiddleCos_[widest - 1 + k * stride];
      twiddleSin_[half - 1 + k] = twiddleSin_[widest - 1 + k * stride];
    }
  }
  // The reversal of 2i is the reversal of i shifted down by one bit; 2i + 1
  // adds the top bit.
  const std::uint32_t top = log2Size > 0 ? std::uint32_t{1} << (log2Size - 1) : 0;
  bitReverse_[0] = 0;
  for (std::uint64_t i = 1; i < size_; ++i) {
    bitReverse_[i] = (bitReverse_[i / 2] >> 1) | ((i & 1) != 0 ? top : 0);
  }
}

void ComplexFft::transform(float* re, float* im, int direction) const {
  const fft_detail::ComplexTables tables{twiddleCos_.data(), twiddleSin_.data(), bitReverse_.data(), size_};
  fft_detail::complex_transform(path_, tables, re, im, direction > 0);
}

}  // namespace velmo
