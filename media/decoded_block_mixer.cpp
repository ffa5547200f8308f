#include "media/decoded_block_mixer.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace velmo {
namespace {

// Tuning constants: mono samples per chunk handed to the filter, and chunks
// queued at most, which bounds the memory between decoder and filter to
// about 1 MiB.
constexpr std::size_t kChunkSamples = 65536;
constexpr std::size_t kQueuedChunks = 4;

}  // namespace

DecodedBlockMixer::DecodedBlockMixer(int channels, double rate)
    : channels_(channels), decimator_(rate) {
  mono_.reserve(kChunkSamples);
  try {
    helper_ = std::thread(&DecodedBlockMixer::filter_chunks, this);
  } catch (const std::system_error&) {
    // No thread to be had: the chunks are filtered on the decoding thread.
  }
}

DecodedBlockMixer::~DecodedBlockMixer() { stop_helper(true); }

void DecodedBlockMixer::push(const void* bytes, std::size_t byteCount) {
  const std::size_t channels = static_cast<std::size_t>(channels_);
  const std::size_t frameBytes = channels * sizeof(float);
  std::size_t frames = byteCount / frameBytes;
  // Decoder buffers carry no alignment promise, so samples are copied out
  // rather than read through a float pointer.
  const unsigned char* frame = static_cast<const unsigned char*>(bytes);
  const float divisor = static_cast<float>(channels_);
  while (frames > 0) {
    const std::size_t take = std::min(frames, kChunkSamples - mono_.size());
    for (std::size_t i = 0; i < take; ++i, frame += frameBytes) {
      float sum;
      std::memcpy(&sum, frame, sizeof(float));
      for (std::size_t c = 1; c < channels; ++c) {
        float value;
        std::memcpy(&value, frame + c * sizeof(float), sizeof(float));
        sum += value;
      }
      // Single precision throughout: the channel sum in channel order, then
      // a division by the channel count (not a multiplication by its
      // inverse).
      mono_.push_back(sum / divisor);
    }
    frames -= take;
    if (mono_.size() == kChunkSamples) hand_over();
  }
}

void DecodedBlockMixer::hand_over() {
  if (mono_.empty()) return;
  if (!helper_.joinable()) {
    decimator_.push(mono_.data(), mono_.size());
    mono_.clear();
    return;
  }
  std::vector<float> next;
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
  next.clear();
  next.reserve(kChunkSamples);
  mono_ = std::move(next);
}

void DecodedBlockMixer::filter_chunks() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return !full_.empty() || ended_; });
    if (dropped_ || full_.empty()) return;
    std::vector<float> chunk = std::move(full_.front());
    full_.pop_front();
    hold.unlock();
    changed_.notify_all();
    decimator_.push(chunk.data(), chunk.size());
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

std::vector<float> DecodedBlockMixer::finish() {
  hand_over();
  stop_helper(false);
  const double rate = decimator_.output_rate();
  return resample_to_analysis_rate(decimator_.finish(), rate);
}

}  // namespace velmo
