/*
 * Sets up a real transform of N points and passes each transform on to the kernels in fft_detail.
 * The constructor checks the exponent, builds the half-size complex plan, and only then fills the
 * split tables, because half of their entries are copied from that plan's twiddles. The transforms
 * then combine both sets of tables with the caller's buffers, and the two inverses share one
 * kernel.
 */
#include "correlation/real_fft.h"

#include <cmath>
#include <stdexcept>

#include "correlation/fft_paths.h"
#include "platform/memory.h"
#include "platform/worker_pool.h"

namespace velmo {
namespace {

// Called from the initializer list, so a bad exponent throws before the constructor body shifts by
// it. The smallest, 1, gives a complex plan of a single point.
unsigned half_exponent(int log2Size) {
  if (log2Size < 1 || log2Size > 32) throw std::invalid_argument("real FFT size out of range");
  return static_cast<unsigned>(log2Size - 1);
}

}  // namespace

// 8192 samples give 13 and 8193 give 14; 0 or 1 sample still gives 1. Results above 32 are refused
// by the constructor.
std::int32_t fft_log2_for(std::uint64_t samples) {
  std::int32_t k = 1;
  while (k < 63 && (std::uint64_t{1} << k) < samples) ++k;
  return k;
}

RealFft::RealFft(int log2Size) : RealFft(log2Size, fastest_fft_path()) {}

RealFft::RealFft(int log2Size, FftPath path, int threads)
    : log2Size_(log2Size), size_(0), half_(0), complexFft_(half_exponent(log2Size), path, threads) {
  size_ = std::uint64_t{1} << log2Size;
  half_ = size_ / 2;
  size_scratch(splitCos_, half_);
  size_scratch(splitSin_, half_);
  // Even k repeat the complex plan's widest span, twiddle k/2 of M points,
  // to the bit (the angle's product and divisor are both doubled); only odd k
  // are evaluated.
  const std::uint64_t widest = half_ / 2;
  // The complex plan stores its spans one after another, so the widest starts after 1 + 2 + 4 +
  // ... = widest - 1 entries: for N = 8192 it has 2048 entries from index 2047, and k = 6 reads
  // its entry 3. With N = 2 there is no span, and k = 0 is evaluated below.
  const float* cosM = complexFft_.twiddle_cos() + (widest > 0 ? widest - 1 : 0);
  const float* sinM = complexFft_.twiddle_sin() + (widest > 0 ? widest - 1 : 0);
  // Each entry depends on k alone and is written once, so the split into ranges cannot change the
  // tables.
  for_ranges_in_parallel(half_, half_ >= kSharedTableEntries ? threads : 1,
                         [&](std::uint64_t begin, std::uint64_t end) {
                           for (std::uint64_t k = begin; k < end; ++k) {
                             if (k % 2 == 0 && widest > 0) {
                               splitCos_[k] = cosM[k / 2];
                               splitSin_[k] = sinM[k / 2];
                               continue;
                             }
                             const double angle = twiddle_angle(k, size_);
                             splitCos_[k] = static_cast<float>(std::cos(angle));
                             splitSin_[k] = static_cast<float>(std::sin(angle));
                           }
                         });
}

fft_detail::ComplexTables RealFft::complex_tables() const {
  return {complexFft_.twiddle_cos(), complexFft_.twiddle_sin(), complexFft_.bit_reverse(), half_};
}

void RealFft::forward(const float* signal, float* re, float* im) const {
  fft_detail::real_forward(complexFft_.path(), complex_tables(), {splitCos_.data(), splitSin_.data()}, signal,
                           re, im);
}

// The null pointer makes the kernel take its bins from re and im, which inverse_of_cross uses as
// scratch only.
void RealFft::inverse(float* re, float* im, float* signal) const {
  fft_detail::real_inverse(complexFft_.path(), complex_tables(), {splitCos_.data(), splitSin_.data()},
                           nullptr, re, im, signal);
}

void RealFft::inverse_of_cross(const float* aRe, const float* aIm, const float* bRe, const float* bIm,
                               float* re, float* im, float* signal) const {
  const fft_detail::CrossBins cross{aRe, aIm, bRe, bIm};
  fft_detail::real_inverse(complexFft_.path(), complex_tables(), {splitCos_.data(), splitSin_.data()}, &cross,
                           re, im, signal);
}

}  // namespace velmo
