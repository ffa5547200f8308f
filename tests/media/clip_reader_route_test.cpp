// Clips that read_clip hands to the decoder route: how the route's results
// join the movie reader's facts and clock, and how its failures reach the
// user's message.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/compressed_fixtures.h"
#include "media/envelope.h"
#include "media/clip_reader.h"
#include "platform/process_policy.h"

namespace velmo {
namespace {

using test::encoded_fixture;
using test::tone_source;

std::vector<std::string> args(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const std::vector<std::string>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<std::string> lavfi(const std::string& source) { return {"-f", "lavfi", "-i", source}; }

// Mean envelope of the middle half, in dB.
double middle_level(const std::vector<float>& signal) {
  const std::vector<std::int32_t> envelope = compute_envelope(signal);
  double sum = 0.0;
  std::size_t count = 0;
  for (std::size_t k = envelope.size() / 4; k < envelope.size() * 3 / 4; ++k, ++count) sum += envelope[k];
  return count == 0 ? -1000.0 : sum / static_cast<double>(count);
}

class ClipReaderRouteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { apply_process_policy(); }
};

// Two sound tracks behind a video track: the movie reader sums the tracks'
// channels and reads the clock from the movie header; the decoder reads the
// first track and gives the duration.
TEST_F(ClipReaderRouteTest, MovieWithCompressedSoundJoinsContainerFactsAndDecodedAudio) {
  const std::string path = encoded_fixture(
      "clip_two_tracks.mp4", args({lavfi("testsrc=size=320x240:rate=25:duration=2"),
                                   lavfi(tone_source({"S"}, 48000, 2)),
                                   lavfi(tone_source({"S", "S"}, 44100, 2, 0.25)),
                                   {"-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "libx264", "-c:a",
                                    "aac", "-metadata", "creation_time=2024-05-06T07:08:09Z"}}));
  const ClipAudio clip = read_clip(path);
  EXPECT_TRUE(clip.media.hasVideo);
  EXPECT_EQ(clip.media.width, 320);
  EXPECT_EQ(clip.media.height, 240);
  EXPECT_EQ(clip.media.fps, 25.0);
  // The sample entries of both tracks say two channels, as MP4 sound
  // entries do whatever the coded layout; their AAC configurations say 1
  // and 2.
  EXPECT_EQ(clip.media.audioChannels, 3);
  EXPECT_TRUE(clip.hasClock);
  EXPECT_EQ(clip.clockStart, 1714979289.0);
  EXPECT_NEAR(clip.duration, 2.0, 0.03);
  EXPECT_NEAR(static_cast<double>(clip.signal.size()), 4000.0, 60.0);
  // The first track's tone at amplitude 0.5, not the second's at 0.25.
  EXPECT_NEAR(middle_level(clip.signal), 10.0 * std::log10(0.125), 1.0);
}

// Movie PCM in sample formats the direct reader does not take still reads,
// through the decoder, at the level of its samples.
TEST_F(ClipReaderRouteTest, MoviePcmTheDirectReaderRefusesIsDecoded) {
  struct Case {
    const char* name;
    const char* codec;
    int channels;
  };
  for (const Case& c : {Case{"clip_pcm_s8.mov", "pcm_s8", 1}, Case{"clip_pcm_in32.mov", "pcm_s32be", 2},
                        Case{"clip_pcm_fl64.mov", "pcm_f64be", 2}}) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> channels(static_cast<std::size_t>(c.channels), "S");
    const std::string path =
        encoded_fixture(c.name, args({lavfi(tone_source(channels, 32000, 2)), {"-c:a", c.codec}}));
    const ClipAudio clip = read_clip(path);
    EXPECT_EQ(clip.media.audioChannels, c.channels);
    EXPECT_EQ(clip.media.audioRate, 32000.0);
    EXPECT_NEAR(clip.duration, 2.0, 1e-9);
    EXPECT_EQ(clip.signal.size(), 3999u);
    EXPECT_NEAR(middle_level(clip.signal), 10.0 * std::log10(0.125), 0.5);
  }
}

const std::vector<std::string> kTwoTones = lavfi(
    "aevalsrc=exprs=0.4*sin(2*PI*300*t)+0.2*sin(2*PI*1130*t)|0.3*sin(2*PI*700*t+1):"
    "sample_rate=48000:duration=2");

std::string two_tones_wave() {
  return encoded_fixture("clip_same.wav", args({kTwoTones, {"-c:a", "pcm_s24le"}}));
}

// The same samples read directly from a WAVE file and decoded from FLAC
// give the same analysis signal.
TEST_F(ClipReaderRouteTest, WaveAndDecodedFlacOfTheSameSamplesAgree) {
  const ClipAudio wave = read_clip(two_tones_wave());
  const ClipAudio flac =
      read_clip(encoded_fixture("clip_same.flac", args({kTwoTones, {"-c:a", "flac", "-sample_fmt", "s32"}})));
  EXPECT_EQ(flac.media.audioChannels, wave.media.audioChannels);
  EXPECT_EQ(flac.media.audioRate, wave.media.audioRate);
  EXPECT_NEAR(flac.duration, wave.duration, 1e-9);
  ASSERT_EQ(flac.signal.size(), wave.signal.size());
  for (std::size_t i = 0; i < wave.signal.size(); ++i) {
    ASSERT_NEAR(flac.signal[i], wave.signal[i], 1e-6f) << "sample " << i;
  }
}

TEST_F(ClipReaderRouteTest, DecoderFailureNamesTheClipAndTheReason) {
  const std::string path = test::derived_fixture("clip_noise.mp3", two_tones_wave(), [](test::Bytes& bytes) {
    std::uint32_t x = 88172645u;
    for (unsigned char& byte : bytes) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      byte = static_cast<unsigned char>(x);
    }
  });
  try {
    read_clip(path);
    FAIL() << "noise read as audio";
  } catch (const ClipReadError& error) {
    EXPECT_EQ(error.message, "Could not read audio from " + path + ": Unknown audio format");
  }
}

}  // namespace
}  // namespace velmo
