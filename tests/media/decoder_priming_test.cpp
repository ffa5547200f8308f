// Which decoded samples are a clip's own when an MP3 decoder keeps the
// encoder's delay and padding, and the mixer's reduction of just that span.
#include "media/decoder_priming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "media/byte_source.h"
#include "support/compressed_fixtures.h"
#include "media/decoded_block_mixer.h"

namespace velmo {
namespace {

// 2 s at 44.1 kHz as an encoder writes it: 78 frames of 1152 samples.
Mp3Gapless two_seconds() {
  Mp3Gapless facts;
  facts.sampleRate = 44100;
  facts.samplesPerFrame = 1152;
  facts.frames = 78;
  facts.encoderDelay = 576;
  facts.padding = 1080;
  return facts;
}

TEST(DecoderPriming, DecodedLengthTellsWhetherTheDecoderKeptThePriming) {
  const Mp3Gapless facts = two_seconds();
  ASSERT_EQ(facts.real_samples(), 88200u);
  const std::optional<DecodedSpan> span = primed_span(facts);
  ASSERT_TRUE(span.has_value());
  EXPECT_EQ(span->first, 576u + 529u);
  EXPECT_EQ(span->count, 88200u);

  struct Case {
    const char* decoder;
    std::uint64_t delivered;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"trimmed delay and padding", 88200, false},
      {"trimmed, and its stream was cut short", 50000, false},
      {"kept every sample of every frame", 78 * 1152, true},
      {"kept the delays, dropped what padding lies past the clip", 576 + 529 + 88200, true},
      {"kept the delays, one sample short of the clip's end", 576 + 529 + 88200 - 1, false},
      {"decoded the Info frame as a frame of silence too", 79 * 1152, false},
      {"nothing", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decoder);
    EXPECT_EQ(decoder_kept_priming(facts, c.delivered), c.kept);
  }
}

TEST(DecoderPriming, SpanStaysInsideWhatTheFramesHold) {
  Mp3Gapless facts = two_seconds();
  // Padding shorter than the decoder's delay: the clip's last samples come
  // out of no frame, so the span ends with the frames.
  facts.padding = 100;
  std::optional<DecodedSpan> span = primed_span(facts);
  ASSERT_TRUE(span.has_value());
  EXPECT_EQ(span->first + span->count, facts.all_samples());
  EXPECT_TRUE(decoder_kept_priming(facts, facts.all_samples()));
  EXPECT_FALSE(decoder_kept_priming(facts, facts.real_samples()));
  // Delays longer than all frames leave no span.
  facts.frames = 1;
  facts.encoderDelay = 1000;
  facts.padding = 0;
  EXPECT_FALSE(primed_span(facts).has_value());
  EXPECT_FALSE(decoder_kept_priming(facts, 1152));
}

// The span's signal is exactly the signal of a stream that held the span's
// samples only, whatever blocks the stream came in; the whole stream's
// signal stays what it was without a span.
TEST(DecoderPriming, MixerReducesTheSpanLikeAStreamOfItsOwn) {
  const double rate = 44100.0;
  const DecodedSpan span{1105, 88200};
  std::vector<float> stereo;
  for (std::size_t i = 0; i < 78 * 1152; ++i) {
    const float value = static_cast<float>(std::sin(0.0427 * static_cast<double>(i)) * 0.5);
    stereo.insert(stereo.end(), {value, value * 0.25f});
  }
  const auto mixed = [&](const DecodedSpan* only, std::size_t from, std::size_t frames, std::size_t block) {
    DecodedBlockMixer mixer(2, rate);
    if (only != nullptr) mixer.reduce_span_too(*only);
    for (std::size_t at = from; at < from + frames; at += block) {
      const std::size_t n = std::min(block, from + frames - at);
      mixer.push(stereo.data() + 2 * at, n * 2 * sizeof(float));
    }
    EXPECT_EQ(mixer.frames_pushed(), frames);
    return mixer.finish(only != nullptr);
  };
  const std::vector<float> clipOnly = mixed(nullptr, span.first, span.count, 1152);
  const std::vector<float> everything = mixed(nullptr, 0, stereo.size() / 2, 1152);
  ASSERT_NE(clipOnly, everything);
  for (const std::size_t block : {1152u, 47u, 70000u}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(mixed(&span, 0, stereo.size() / 2, block), clipOnly);
    DecodedBlockMixer both(2, rate);
    both.reduce_span_too(span);
    both.push(stereo.data(), stereo.size() * sizeof(float));
    EXPECT_EQ(both.finish(false), everything);
  }
}

// The facts of files the MP3 encoder writes give back the length of the
// audio it was fed, behind tags of any size; a file without an Info frame
// has none.
TEST(DecoderPriming, EncodedFilesGiveTheLengthOfTheirSource) {
  using test::encoded_fixture;
  using test::tone_source;
  const auto lavfi = [](const std::string& source) {
    return std::vector<std::string>{"-f", "lavfi", "-i", source};
  };
  const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::uint32_t rate;
    std::uint64_t samples;  // 0: no facts
  };
  const std::vector<Case> cases = {
      {"gapless_stereo_44k.mp3", with(lavfi(tone_source({"S", "S"}, 44100, 3)), {"-c:a", "libmp3lame"}),
       44100, 132300},
      {"gapless_mono_22k.mp3", with(lavfi(tone_source({"S"}, 22050, 3)), {"-c:a", "libmp3lame"}), 22050,
       66150},
      // A picture in the ID3v2 tag, far longer than the head that is read.
      {"gapless_cover_art.mp3",
       with(lavfi(tone_source({"S"}, 48000, 3)),
            with(lavfi("nullsrc=s=1024x1024:d=1,geq=random(1)*255:128:128"),
                 {"-map", "0:a", "-map", "1:v", "-c:a", "libmp3lame", "-c:v", "png", "-frames:v", "1",
                  "-disposition:v", "attached_pic"})),
       48000, 144000},
      {"gapless_no_info_frame.mp3",
       with(lavfi(tone_source({"S"}, 44100, 3)), {"-c:a", "libmp3lame", "-write_xing", "0"}), 0, 0},
      {"gapless_aac.m4a", with(lavfi(tone_source({"S"}, 44100, 3)), {"-c:a", "aac"}), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = encoded_fixture(c.name, c.args);
    FileSource file;
    ASSERT_TRUE(file.open(path));
    const std::optional<Mp3Gapless> facts = read_mp3_gapless(file);
    if (c.samples == 0) {
      EXPECT_FALSE(facts.has_value());
      continue;
    }
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->sampleRate, c.rate);
    EXPECT_EQ(facts->real_samples(), c.samples);
  }
  EXPECT_GT(test::read_bytes(test::fixture_path("gapless_cover_art.mp3")).size(), 1000000u);
}

}  // namespace
}  // namespace velmo
