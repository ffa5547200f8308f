// The first stage of the rate reduction to the analysis signal: a streaming
// low-pass decimator (factor M, 16M + 1 taps) fed block by block, so that
// only the decimated signal grows with the clip; the full-rate audio is never
// held whole.
//
//   Decimator decimator(format.sampleRate);
//   decimator.push(mono.data(), frames);  // as often as blocks arrive
//   std::vector<float> decimated = decimator.finish();
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmo {

// Hann-windowed sinc with unit gain at 0 Hz; cutoff in cycles per input sample.
std::vector<float> design_lowpass(int tapCount, double cutoff);

// First stage of the rate reduction: a low-pass filter of 16M + 1 taps
// applied at every M-th input, M = sourceRate / (2 kAnalysisRate) truncated
// (1 below 8000 Hz).
// Output k is centred on input kM, so it belongs to time k / output_rate().
// Memory stays near 65,536 held input samples plus one pushed block.
class Decimator {
 public:
  explicit Decimator(double sourceRate);

  // Optional: the number of samples that will be pushed, when the reader
  // knows it, so that the decimated signal is allocated once instead of grown.
  void expect_samples(std::uint64_t count);
  void push(const float* samples, std::size_t count);
  // Flushes the filter and returns floor(pushed / M) samples. Call once.
  std::vector<float> finish();

  double output_rate() const;  // sourceRate / M
  std::int32_t factor() const { return factor_; }

 private:
  void lay_out_rows(std::size_t batch);
  void produce(std::uint64_t limit);
  void filter_batch(std::size_t firstIndex, std::size_t count, float* out);

  double sourceRate_;
  std::int32_t factor_;
  std::vector<float> taps_;
  std::int32_t delay_;
  std::vector<float> input_;      // x' from stream position inputBase_ - readPos_
  std::size_t readPos_ = 0;       // index in input_ of the first sample still needed
  std::int64_t inputBase_ = 0;    // stream position of input_[readPos_]
  std::uint64_t inputCount_ = 0;  // real samples pushed
  std::vector<float> output_;
  std::vector<float> batchOutput_;
  // Polyphase layout: row r holds x'[(k0 + q)M + r]; tap j reads row j % M
  // at column b + j / M, so neighbouring outputs read neighbouring floats.
  std::size_t rowLength_ = 0;
  std::vector<std::uint32_t> tapOffsets_;
  std::vector<float> phases_;
};

}  // namespace velmo
