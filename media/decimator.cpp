// The streaming low-pass decimator and the filter design it uses.
#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "media/decimator.h"
#include "media/analysis_resample.h"
#include "media/fir_kernel.h"

namespace velmo {

namespace {

// The held input is compacted once its consumed prefix passes this many
// samples (and the samples still held, so that each is moved at most once on
// average): memory stays near this plus one pushed block, small enough to
// stay in cache while a block is dealt into the rows.
constexpr std::size_t kCompactAfter = 65536;

// A 32-bit rate field can ask for at most 4,294,967,295 / 4000 = 1,073,741;
// a larger factor (a nonsense rate in a movie's 64-bit float rate field)
// would ask for billions of taps, so the factor stops there.
constexpr std::int32_t kMaxFactor = 1073741;

// Outputs filtered per batch through the polyphase rows (a tuning constant:
// rows of M x (batch + 16) floats stay in the second-level cache).
constexpr std::size_t kMinBatchOutputs = 256;

// Tuning constant: the most outputs a length hint reserves at once, 128 MB
// of floats (over two hours at the decimated rate of 48 kHz audio).
constexpr std::uint64_t kMostReservedOutputs = std::uint64_t{1} << 25;
std::size_t batch_outputs(std::int32_t factor) {
  return std::clamp<std::size_t>(131072 / static_cast<std::size_t>(factor), kMinBatchOutputs, 8192);
}

// Above this factor the polyphase rows would be large; outputs are then few
// and far apart and are filtered straight from the held input.
constexpr std::int32_t kMaxPolyphaseFactor = 256;

std::int32_t decimation_factor(double sourceRate) {
  // M = R / (2 kAnalysisRate) truncated; below 2 it is 1 (NaN and negative rates too).
  if (!(sourceRate >= 8000.0)) return 1;
  const double m = std::trunc(sourceRate / (2.0 * kAnalysisRate));
  return m >= kMaxFactor ? kMaxFactor : static_cast<std::int32_t>(m);
}

}  // namespace

std::vector<float> design_lowpass(int tapCount, double cutoff) {
  if (tapCount <= 0) return {};
  if (tapCount == 1) return {1.0f};
  constexpr double pi = std::numbers::pi;
  const std::size_t n = static_cast<std::size_t>(tapCount);
  std::vector<double> taps(n);
  const double middle = (tapCount - 1) / 2.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) - middle;
    const double h = t == 0.0 ? 2.0 * cutoff : std::sin(2.0 * pi * cutoff * t) / (pi * t);
    const double w = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / (tapCount - 1));
    taps[i] = h * w;
  }
  double sum = 0.0;
  for (double tap : taps) sum += tap;
  std::vector<float> result(n);
  for (std::size_t i = 0; i < n; ++i) result[i] = static_cast<float>(taps[i] / sum);
  return result;
}

Decimator::Decimator(double sourceRate)
    : sourceRate_(sourceRate),
      factor_(decimation_factor(sourceRate)),
      taps_(design_lowpass(16 * factor_ + 1, 0.45 / factor_)),
      delay_(8 * factor_),
      input_(static_cast<std::size_t>(delay_), 0.0f) {
  if (factor_ <= kMaxPolyphaseFactor) lay_out_rows(batch_outputs(factor_));
}

void Decimator::lay_out_rows(std::size_t batch) {
  const std::size_t m = static_cast<std::size_t>(factor_);
  rowLength_ = batch + 16;
  tapOffsets_.resize(taps_.size());
  for (std::size_t j = 0; j < taps_.size(); ++j)
    tapOffsets_[j] = static_cast<std::uint32_t>((j % m) * rowLength_ + j / m);
}

double Decimator::output_rate() const { return sourceRate_ / factor_; }

void Decimator::push(const float* samples, std::size_t count) {
  inputCount_ += count;
  input_.insert(input_.end(), samples, samples + count);
  produce(UINT64_MAX);
}

std::vector<float> Decimator::finish() {
  input_.resize(input_.size() + static_cast<std::size_t>(factor_) + static_cast<std::size_t>(delay_), 0.0f);
  produce(inputCount_ / static_cast<std::uint64_t>(factor_));
  return std::move(output_);
}

void Decimator::expect_samples(std::uint64_t count) {
  // Only a hint: what it does not reserve is left to ordinary growth.
  const std::uint64_t outputs = count / static_cast<std::uint64_t>(factor_);
  // A short clip needs shorter rows: every output is the same sum whatever
  // the batch, so only the memory to set up shrinks.
  const std::size_t batch = rowLength_ - 16;
  if (!tapOffsets_.empty() && phases_.empty() && output_.empty() && outputs < batch)
    lay_out_rows(std::max<std::size_t>(static_cast<std::size_t>(outputs) + 1, kMinBatchOutputs));
  // A header can claim any length, so the reservation is capped; a longer
  // recording grows as it is read.
  const std::uint64_t reserved = std::min<std::uint64_t>(outputs, kMostReservedOutputs);
  if (reserved > output_.capacity()) {
    try {
      output_.reserve(static_cast<std::size_t>(reserved));
    } catch (const std::bad_alloc&) {
    }
  }
}

// Outputs firstIndex .. firstIndex + count - 1 (output indices), all of
// whose inputs are held. Output k is sum over j of taps[j] x'[kM + j].
void Decimator::filter_batch(std::size_t firstIndex, std::size_t count, float* out) {
  const std::size_t m = static_cast<std::size_t>(factor_);
  // Index in input_ of stream position firstIndex * M.
  const std::size_t start =
      readPos_ + static_cast<std::size_t>(static_cast<std::int64_t>(firstIndex * m) - inputBase_);
  if (tapOffsets_.empty()) {
    // Direct form for very large factors: each output is one contiguous run.
    // As on every path: float products, added in tap order into a double,
    // the sum rounded to float.
    for (std::size_t b = 0; b < count; ++b) {
      const float* x = input_.data() + start + b * m;
      double acc = 0.0;
      for (std::size_t j = 0; j < taps_.size(); ++j) acc += static_cast<double>(taps_[j] * x[j]);
      out[b] = static_cast<float>(acc);
    }
    return;
  }
  if (m == 1) {
    fir_outputs(taps_.data(), tapOffsets_.data(), taps_.size(), input_.data() + start, count, out);
    return;
  }
  // Deal the inputs into M rows; only row 0 needs its 17th column past the
  // batch (tap 16M), the other rows' last column is padding.
  // The rows are made when first needed, at the length the clip's hint left.
  if (phases_.empty()) phases_.resize(m * rowLength_);
  const float* x = input_.data() + start;
  const std::size_t held = input_.size() - start;
  const std::size_t columns = count + 16;
  const std::size_t whole = std::min(columns, held / m);
  for (std::size_t q = 0; q < whole; ++q)
    for (std::size_t r = 0; r < m; ++r) phases_[r * rowLength_ + q] = x[q * m + r];
  for (std::size_t q = whole; q < columns; ++q)
    for (std::size_t r = 0; r < m; ++r) phases_[r * rowLength_ + q] = q * m + r < held ? x[q * m + r] : 0.0f;
  fir_outputs(taps_.data(), tapOffsets_.data(), taps_.size(), phases_.data(), count, out);
}

void Decimator::produce(std::uint64_t limit) {
  const std::uint64_t m = static_cast<std::uint64_t>(factor_);
  const std::uint64_t tapCount = taps_.size();
  const std::uint64_t end =
      static_cast<std::uint64_t>(input_.size() - readPos_) + static_cast<std::uint64_t>(inputBase_);
  if (end < tapCount) return;
  const std::uint64_t last = (end - tapCount) / m;
  const std::uint64_t have = output_.size();
  std::uint64_t wanted = last + 1 > have ? last + 1 - have : 0;
  if (limit <= have) return;
  wanted = std::min(wanted, limit - have);
  if (wanted == 0) return;

  const std::size_t batch = tapOffsets_.empty() ? 1 : rowLength_ - 16;
  if (batchOutput_.size() < batch) batchOutput_.resize(batch);
  for (std::uint64_t done = 0; done < wanted;) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(batch, wanted - done));
    filter_batch(static_cast<std::size_t>(have + done), count, batchOutput_.data());
    output_.insert(output_.end(), batchOutput_.data(), batchOutput_.data() + count);
    done += count;
  }

  const std::int64_t needed = static_cast<std::int64_t>(output_.size() * m);
  if (needed > inputBase_) {
    const std::size_t advance = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(needed - inputBase_), input_.size() - readPos_));
    readPos_ += advance;
    inputBase_ += static_cast<std::int64_t>(advance);
    if (readPos_ > kCompactAfter && readPos_ >= input_.size() - readPos_) {
      input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(readPos_));
      readPos_ = 0;
    }
  }
}

}  // namespace velmo
