// Complex FFT plan of one power-of-two size M: iterative radix-2 decimation
// in time, in place on split real/imaginary float arrays, unscaled in both
// directions. Only RealFft builds one; it is the half-size engine of the
// real transform.
//
// The butterflies of one stage run several at a time in vector registers
// (SSE2 everywhere, AVX2 when the processor has it); every butterfly keeps the
// same float operations in the same order, so all paths give the same bits.
//
//   ComplexFft fft(10, fastest_fft_path());   // M = 1024
//   fft.transform(re, im, -1);                // forward, kernel e^(-2pi i kn/M)
#pragma once

#include <cstdint>
#include <vector>

#include "platform/memory.h"

namespace velmo {

// The angle of twiddle k of an n-point transform, k (-2 pi) / n: the product
// first, then the division, all in double; tables keep the double result of
// cos and sin rounded to float.
inline double twiddle_angle(std::uint64_t k, std::uint64_t n) {
  return (static_cast<double>(k) * -6.283185307179586) / static_cast<double>(n);
}

// Tuning constant: tables of fewer entries than this are evaluated on one
// thread, whatever a plan is offered; starting threads would cost more.
constexpr std::uint64_t kSharedTableEntries = std::uint64_t{1} << 16;

// Instruction sets the transforms can run on. sse2 is part of every x86-64
// processor; avx2 is taken only when the processor reports it.
enum class FftPath { sse2, avx2 };

FftPath fastest_fft_path();
bool fft_path_supported(FftPath path);

class ComplexFft {
 public:
  // log2Size m (0 to 31): M = 2^m points. Throws std::invalid_argument
  // outside that range and std::bad_alloc when the tables do not fit.
  // threads: how many may share the evaluation of the tables.
  ComplexFft(unsigned log2Size, FftPath path, int threads = 1);

  // re and im: M floats each, transformed in place. direction -1 is the
  // forward transform, +1 the inverse; neither scales.
  void transform(float* re, float* im, int direction) const;

  std::uint64_t size() const { return size_; }
  unsigned log2_size() const { return log2Size_; }
  FftPath path() const { return path_; }

  // Stage tables: the twiddles of span L lie at L/2 - 1 ... L - 2.
  const float* twiddle_cos() const { return twiddleCos_.data(); }
  const float* twiddle_sin() const { return twiddleSin_.data(); }
  const std::uint32_t* bit_reverse() const { return bitReverse_.data(); }

 private:
  unsigned log2Size_;
  std::uint64_t size_;
  FftPath path_;
  LargeBuffer<float> twiddleCos_;
  LargeBuffer<float> twiddleSin_;
  LargeBuffer<std::uint32_t> bitReverse_;
};

}  // namespace velmo
