#include "media/decoded_block_mixer.h"

#include <cstring>

namespace velmo {

DecodedBlockMixer::DecodedBlockMixer(int channels, double rate)
    : channels_(channels), decimator_(rate) {}

void DecodedBlockMixer::push(const void* bytes, std::size_t byteCount) {
  const std::size_t channels = static_cast<std::size_t>(channels_);
  const std::size_t frameBytes = channels * sizeof(float);
  const std::size_t frames = byteCount / frameBytes;
  if (frames == 0) return;
  mono_.resize(frames);
  // Decoder buffers carry no alignment promise, so samples are copied out
  // rather than read through a float pointer.
  const unsigned char* frame = static_cast<const unsigned char*>(bytes);
  const float divisor = static_cast<float>(channels_);
  for (std::size_t i = 0; i < frames; ++i, frame += frameBytes) {
    float sum;
    std::memcpy(&sum, frame, sizeof(float));
    for (std::size_t c = 1; c < channels; ++c) {
      float value;
      std::memcpy(&value, frame + c * sizeof(float), sizeof(float));
      sum += value;
    }
    // Single precision throughout: the channel sum in channel order, then a
    // division by the channel count (not a multiplication by its inverse).
    mono_[i] = sum / divisor;
  }
  decimator_.push(mono_.data(), frames);
}

std::vector<float> DecodedBlockMixer::finish() {
  const double rate = decimator_.output_rate();
  return resample_to_analysis_rate(decimator_.finish(), rate);
}

}  // namespace velmo
