// The analysis signal: every clip reduced to mono, 32-bit float, exactly
// 2000 samples per second with full scale 1.0, and its loudness curve.
//
// PCM bytes are mixed to mono (pcm_to_mono), pushed block by block into a
// streaming low-pass decimator (factor M, 16M + 1 taps), and the decimated
// samples are smoothed and interpolated onto the 2000-per-second grid. Only
// the decimated signal grows with the clip; the full-rate audio never is
// held whole. Nothing here fails: unknown sample layouts read as silence.
//
//   Decimator decimator(format.sampleRate);
//   pcm_to_mono(bytes, frames, format, mono.data()); decimator.push(mono.data(), frames);
//   std::vector<float> signal = resample_to_analysis_rate(decimator.finish(), decimator.output_rate());
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmo {

inline constexpr double kAnalysisRate = 2000.0;

// Interleaved PCM as stored in a file.
struct PcmFormat {
  double sampleRate = 0;         // frames per second
  std::int32_t channels = 0;     // samples per frame, at least 1
  std::int32_t bitsPerSample = 0;  // 8, 16, 24 or 32
  bool bigEndian = false;        // byte order of multi-byte samples
  bool isFloat = false;          // 32-bit IEEE samples instead of integers
};

// One mono float per frame into out (caller's buffer of `frames` floats);
// allocates nothing. 8-bit samples are unsigned and centred on 128.
void pcm_to_mono(const unsigned char* bytes, std::size_t frames, const PcmFormat& format, float* out);

// Hann-windowed sinc with unit gain at 0 Hz; cutoff in cycles per input sample.
std::vector<float> design_lowpass(int tapCount, double cutoff);

// First stage of the rate reduction: a low-pass filter of 16M + 1 taps
// applied at every M-th input, M = sourceRate / 4000 (1 below 8000 Hz).
// Output k is centred on input kM, so it belongs to time k / output_rate().
// Memory stays near 1,048,576 held input samples plus one pushed block.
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

// Smooths the decimated samples (33 taps) and interpolates them linearly
// onto the 2000-per-second grid; a 2000 Hz input is returned unchanged.
std::vector<float> resample_to_analysis_rate(const std::vector<float>& decimated, double rate);

// Loudness per 0.1 s (200 samples), in whole dB of mean power; -100 floor.
std::vector<std::int32_t> compute_envelope(const std::vector<float>& signal);

}  // namespace velmo
