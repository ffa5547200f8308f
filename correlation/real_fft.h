// Real FFT plan of one power-of-two size N, computed through a complex FFT of
// size M = N/2 and a split step. forward() turns N real samples into bins
// 0 ... M-1 (bin 0 real, the Nyquist bin dropped); inverse() turns those bins
// back into N samples, ignoring bin 0 and without the 1/N factor.
//
// A plan is read-only once built and is shared by every worker of a batch;
// the transforms allocate nothing and evaluate no trigonometry.
//
//   RealFft plan(13);                     // N = 8192, M = 4096
//   plan.forward(signal, re, im);         // N floats in, M + M floats out
//   plan.inverse(re, im, signal);         // re, im are left overwritten
//   plan.inverse_of_cross(aRe, aIm, bRe, bIm, re, im, signal);
#pragma once

#include <cstdint>
#include <vector>

#include "correlation/complex_fft.h"
#include "correlation/fft_paths.h"
#include "platform/memory.h"

namespace velmo {

// The exponent of the smallest plan that holds the samples: the smallest
// k >= 1 with 2^k >= samples (at most 63).
std::int32_t fft_log2_for(std::uint64_t samples);

class RealFft {
 public:
  // log2Size (1 to 32): N = 2^log2Size. Picks the fastest instruction set.
  // threads: how many may share the evaluation of a large plan's tables;
  // the tables are the same whatever the number.
  explicit RealFft(int log2Size);
  RealFft(int log2Size, FftPath path, int threads = 1);

  // signal: N floats, only read. re, im: M floats each, written.
  void forward(const float* signal, float* re, float* im) const;

  // re, im: M floats each, used as scratch. signal: N floats, written.
  // signal[n] = sum over k = 1 ... M-1 of Re(X[k] e^(+2pi i kn/N)).
  void inverse(float* re, float* im, float* signal) const;

  // The same for X[k] = A[k] conj(B[k]), the cross spectrum of two spectra
  // of M bins each (only read), formed bin by bin as the transform reads it:
  // the bits of forming it first and calling inverse. re, im: M floats each
  // of scratch, written.
  void inverse_of_cross(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* re,
                        float* im, float* signal) const;

  std::uint64_t size() const { return size_; }
  std::uint64_t half() const { return half_; }
  int log2_size() const { return log2Size_; }
  const ComplexFft& complex_fft() const { return complexFft_; }

 private:
  // The complex plan's tables, as the kernels take them.
  fft_detail::ComplexTables complex_tables() const;

  int log2Size_;
  std::uint64_t size_;
  std::uint64_t half_;
  ComplexFft complexFft_;
  LargeBuffer<float> splitCos_;  // cos(k (-2pi) / N), k = 0 ... M-1
  LargeBuffer<float> splitSin_;
};

}  // namespace velmo
