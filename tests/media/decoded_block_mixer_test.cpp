// The decoder route's mono mix: decoded float frames summed in channel order
// and divided by the channel count, in single precision, before the filters.
#include "media/decoded_block_mixer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/analysis_resample.h"
#include "media/decimator.h"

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

// Every channel count the mixer lays out differently, interleaved and
// planar, including three, where dividing the sum and multiplying by a
// rounded 1/3 differ in the last bit; blocks of odd sizes, some larger than
// the chunks handed to the filter, interleaved ones at odd byte addresses
// with a partial frame at the end that must not be taken.
TEST(DecodedBlockMixerTest, MixesEveryBlockLikeOneStream) {
  const double rate = 16000.0;
  for (const std::size_t channels : {1u, 2u, 3u, 6u}) {
    SCOPED_TRACE(channels);
    std::vector<float> interleaved;
    std::vector<float> mono;
    for (int i = 0; i < 200000; ++i) {
      float sum = 0.0f;
      for (std::size_t c = 0; c < channels; ++c) {
        const float value = 0.7f - static_cast<float>(c) * 0.31f +
                            static_cast<float>(i % (13 + 18 * static_cast<int>(c))) * 0.0071f;
        interleaved.push_back(value);
        sum = c == 0 ? value : sum + value;
      }
      mono.push_back(sum / static_cast<float>(channels));
    }

    DecodedBlockMixer mixer(static_cast<int>(channels), rate);
    std::vector<unsigned char> block;
    std::size_t frame = 0;
    for (std::size_t size : {1u, 4095u, 7u, 100000u, 65536u, 30361u}) {
      const std::size_t bytes = size * channels * sizeof(float);
      block.assign(bytes + 1 + 3, 0xEE);  // one byte of misalignment, 3 of a partial frame
      std::memcpy(block.data() + 1, interleaved.data() + frame * channels, bytes);
      mixer.push(block.data() + 1, bytes + 3);
      frame += size;
    }
    ASSERT_EQ(frame, mono.size());
    const std::vector<float> expected = direct_signal(mono, rate);
    EXPECT_EQ(mixer.finish(), expected);

    // The same frames as planes, in the same blocks.
    std::vector<std::vector<float>> planes(channels, std::vector<float>(mono.size()));
    for (std::size_t i = 0; i < mono.size(); ++i) {
      for (std::size_t c = 0; c < channels; ++c) planes[c][i] = interleaved[i * channels + c];
    }
    DecodedBlockMixer planar(static_cast<int>(channels), rate);
    frame = 0;
    for (std::size_t size : {1u, 4095u, 7u, 100000u, 65536u, 30361u}) {
      std::vector<const float*> starts;
      for (const std::vector<float>& plane : planes) starts.push_back(plane.data() + frame);
      planar.push_planar(starts.data(), size);
      frame += size;
    }
    EXPECT_EQ(planar.finish(), expected);
  }
}

}  // namespace
}  // namespace velmo
