#include "media/decoded_block_mixer.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "media/analysis_resample.h"

namespace velmo {
namespace {

// Tuning constants: mono samples per chunk handed to the filter, and chunks
// queued at most, which bounds the memory between decoder and filter to
// about 1 MiB.
constexpr std::size_t kChunkSamples = 65536;
constexpr std::size_t kQueuedChunks = 4;
// Frames mixed together (tuning constant).
constexpr std::size_t kLanes = 8;

}  // namespace

DecodedBlockMixer::DecodedBlockMixer(int channels, double rate, std::uint64_t expectedFrames)
    : channels_(channels), rate_(rate), decimator_(rate) {
  if (expectedFrames > 0) decimator_.expect_samples(expectedFrames);
  mono_.samples.resize(kChunkSamples);
  try {
    helper_ = std::thread(&DecodedBlockMixer::filter_chunks, this);
  } catch (const std::system_error&) {
    // No thread to be had: the chunks are filtered on the decoding thread.
  }
}

DecodedBlockMixer::~DecodedBlockMixer() { stop_helper(true); }

void DecodedBlockMixer::push(const void* bytes, std::size_t byteCount) {
  switch (channels_) {
    case 1:
      return push_frames<1>(static_cast<const unsigned char*>(bytes), byteCount);
    case 2:
      return push_frames<2>(static_cast<const unsigned char*>(bytes), byteCount);
    default:
      return push_frames<0>(static_cast<const unsigned char*>(bytes), byteCount);
  }
}

// Channels: the channel count when it is known here (mono and stereo, the
// common cases, which the compiler then lays out in registers), else 0.
template <std::size_t Channels>
void DecodedBlockMixer::push_frames(const unsigned char* block, std::size_t byteCount) {
  const std::size_t channels = Channels != 0 ? Channels : static_cast<std::size_t>(channels_);
  const std::size_t frameBytes = channels * sizeof(float);
  std::size_t frames = byteCount / frameBytes;
  pushed_ += frames;
  while (frames > 0) {
    const std::size_t take = std::min(frames, kChunkSamples - mono_.count);
    float* out = mono_.samples.data() + mono_.count;
    std::size_t i = 0;
    for (; i + kLanes <= take; i += kLanes) {
      mix_frames<kLanes, Channels>(block + i * frameBytes, channels, out + i);
    }
    for (; i < take; ++i) mix_frames<1, Channels>(block + i * frameBytes, channels, out + i);
    block += take * frameBytes;
    frames -= take;
    mono_.count += take;
    if (mono_.count == kChunkSamples) hand_over();
  }
}

// Lanes consecutive frames at once, so that the additions and divisions of
// neighbouring frames can share vector instructions; each frame's own sum
// still runs in channel order. Decoder buffers carry no alignment promise,
// so samples are copied out rather than read through a float pointer.
template <std::size_t Lanes, std::size_t Channels>
void DecodedBlockMixer::mix_frames(const unsigned char* frames, std::size_t channels, float* out) {
  if (Channels != 0) channels = Channels;
  const std::size_t frameBytes = channels * sizeof(float);
  float sum[Lanes];
  for (std::size_t j = 0; j < Lanes; ++j) std::memcpy(&sum[j], frames + j * frameBytes, sizeof(float));
  for (std::size_t c = 1; c < channels; ++c) {
    for (std::size_t j = 0; j < Lanes; ++j) {
      float value;
      std::memcpy(&value, frames + j * frameBytes + c * sizeof(float), sizeof(float));
      sum[j] += value;
    }
  }
  // Single precision throughout: the channel sum, then a division by the
  // channel count (not a multiplication by its inverse).
  const float divisor = static_cast<float>(channels);
  for (std::size_t j = 0; j < Lanes; ++j) out[j] = sum[j] / divisor;
}

void DecodedBlockMixer::push_planar(const float* const* planes, std::size_t frames) {
  const std::size_t channels = static_cast<std::size_t>(channels_);
  pushed_ += frames;
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t take = std::min(frames - done, kChunkSamples - mono_.count);
    float* out = mono_.samples.data() + mono_.count;
    std::size_t i = 0;
    for (; i + kLanes <= take; i += kLanes) mix_planes<kLanes>(planes, done + i, channels, out + i);
    for (; i < take; ++i) mix_planes<1>(planes, done + i, channels, out + i);
    done += take;
    mono_.count += take;
    if (mono_.count == kChunkSamples) hand_over();
  }
}

// The planar twin of mix_frames: the same sums in the same order.
template <std::size_t Lanes>
void DecodedBlockMixer::mix_planes(const float* const* planes, std::size_t first, std::size_t channels,
                                   float* out) {
  float sum[Lanes];
  for (std::size_t j = 0; j < Lanes; ++j) sum[j] = planes[0][first + j];
  for (std::size_t c = 1; c < channels; ++c) {
    for (std::size_t j = 0; j < Lanes; ++j) sum[j] += planes[c][first + j];
  }
  const float divisor = static_cast<float>(channels);
  for (std::size_t j = 0; j < Lanes; ++j) out[j] = sum[j] / divisor;
}

void DecodedBlockMixer::reduce_span_too(DecodedSpan span) {
  span_ = span;
  spanDecimator_.emplace(rate_);
  spanDecimator_->expect_samples(span.count);
}

// Every mono sample in stream order; the span's share also goes to the
// span's own decimator.
void DecodedBlockMixer::filter(const float* samples, std::size_t count) {
  decimator_.push(samples, count);
  if (spanDecimator_) {
    const std::uint64_t from = std::max(filtered_, span_.first);
    const std::uint64_t to = std::min(filtered_ + count, span_.first + span_.count);
    if (from < to) spanDecimator_->push(samples + (from - filtered_), static_cast<std::size_t>(to - from));
  }
  filtered_ += count;
}

void DecodedBlockMixer::hand_over() {
  if (mono_.count == 0) return;
  if (!helper_.joinable()) {
    filter(mono_.samples.data(), mono_.count);
    mono_.count = 0;
    return;
  }
  MonoChunk next;
  {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return full_.size() < kQueuedChunks; });
    full_.push_back(std::move(mono_));
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  changed_.notify_all();
  if (next.samples.empty()) next.samples.resize(kChunkSamples);
  next.count = 0;
  mono_ = std::move(next);
}

void DecodedBlockMixer::filter_chunks() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return !full_.empty() || ended_; });
    if (dropped_ || full_.empty()) return;
    MonoChunk chunk = std::move(full_.front());
    full_.pop_front();
    hold.unlock();
    changed_.notify_all();
    filter(chunk.samples.data(), chunk.count);
    hold.lock();
    spare_.push_back(std::move(chunk));
  }
}

// drop: the queued chunks are abandoned rather than filtered.
void DecodedBlockMixer::stop_helper(bool drop) {
  if (!helper_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    ended_ = true;
    dropped_ = drop;
  }
  changed_.notify_all();
  helper_.join();
}

std::vector<float> DecodedBlockMixer::finish(bool spanOnly) {
  hand_over();
  stop_helper(false);
  Decimator& chosen = spanOnly && spanDecimator_ ? *spanDecimator_ : decimator_;
  return resample_to_analysis_rate(chosen.finish(), chosen.output_rate());
}

}  // namespace velmo
