// A plain scalar radix-2 real FFT with the engine's arithmetic: the same
// tables, the same butterfly and split formulas in the same order, but one
// value at a time and every stage over the whole array (no cache blocking).
// The tests hold the engine's vector kernels to its bits; the benchmarks use
// it as the unoptimised baseline.
//
//   ScalarReferenceFft ref(12);
//   ref.forward(signal.data(), re.data(), im.data());
#pragma once

#include <cstdint>
#include <vector>

namespace velmo::test {

class ScalarReferenceFft {
 public:
  explicit ScalarReferenceFft(int log2Size);  // N = 2^log2Size, at least 2

  void forward(const float* signal, float* re, float* im) const;  // N in, M + M out
  void inverse(float* re, float* im, float* signal) const;        // M + M in, N out

  std::uint64_t size() const { return n_; }
  std::uint64_t half() const { return m_; }

 private:
  void complex(float* re, float* im, bool inverse) const;

  std::uint64_t n_;
  std::uint64_t m_;
  unsigned bits_;
  std::vector<float> twCos_, twSin_, splitCos_, splitSin_;
  std::vector<std::uint32_t> bitReverse_;
};

}  // namespace velmo::test
