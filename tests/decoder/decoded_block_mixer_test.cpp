// The decoder route's mono mix: decoded float frames summed in channel order
// and divided by the channel count, in single precision, before the filters.
#include "media/decoded_block_mixer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace velmo {
namespace {

std::vector<float> direct_signal(const std::vector<float>& mono, double rate) {
  Decimator decimator(rate);
  decimator.push(mono.data(), mono.size());
  return resample_to_analysis_rate(decimator.finish(), decimator.output_rate());
}

TEST(DecodedBlockMixerTest, OppositeStereoChannelsCancel) {
  std::vector<float> frames;
  for (int i = 0; i < 8000; ++i) frames.insert(frames.end(), {0.5f, -0.5f});
  DecodedBlockMixer mixer(2, 8000.0);
  mixer.push(frames.data(), frames.size() * sizeof(float));
  const std::vector<float> signal = mixer.finish();
  ASSERT_EQ(signal.size(), 1999u);
  for (float value : signal) ASSERT_EQ(value, 0.0f);
}

// Three channels, where dividing the sum and multiplying by a rounded 1/3
// differ in the last bit; blocks of odd sizes, some larger than the chunks
// handed to the filter, at odd byte addresses, with a partial frame at the
// end of each that must not be taken.
TEST(DecodedBlockMixerTest, MixesEveryBlockLikeOneStream) {
  const int channels = 3;
  const double rate = 16000.0;
  std::vector<float> interleaved;
  std::vector<float> mono;
  for (int i = 0; i < 200000; ++i) {
    const float a = 0.1f + static_cast<float>(i % 97) * 0.0071f;
    const float b = -0.3f + static_cast<float>(i % 31) * 0.0113f;
    const float c = 0.7f - static_cast<float>(i % 13) * 0.0917f;
    interleaved.insert(interleaved.end(), {a, b, c});
    mono.push_back((a + b + c) / 3.0f);
  }

  DecodedBlockMixer mixer(channels, rate);
  std::vector<unsigned char> block;
  std::size_t frame = 0;
  for (std::size_t size : {1u, 4095u, 7u, 100000u, 65536u, 30361u}) {
    const std::size_t bytes = size * channels * sizeof(float);
    block.assign(bytes + 1 + 5, 0xEE);  // one byte of misalignment, 5 of a partial frame
    std::memcpy(block.data() + 1, interleaved.data() + frame * channels, bytes);
    mixer.push(block.data() + 1, bytes + 5);
    frame += size;
  }
  ASSERT_EQ(frame, mono.size());
  EXPECT_EQ(mixer.finish(), direct_signal(mono, rate));
}

}  // namespace
}  // namespace velmo
