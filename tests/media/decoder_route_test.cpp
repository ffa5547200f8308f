// The decoder route end to end on files made by the ffmpeg command: what it
// reads from each kind of compressed file, which media facts it fills, and
// how each failure is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/compressed_fixtures.h"
#include "media/pcm_conversion.h"
#include "media/decimator.h"
#include "media/analysis_resample.h"
#include "media/envelope.h"
#include "media/platform_decoder.h"
#include "platform/process_policy.h"

namespace velmo {
namespace {

using test::Bytes;
using test::decode_file;
using test::derived_fixture;
using test::encoded_fixture;
using test::tone_source;

// Envelope value of a 300 Hz sine of this amplitude: mean power a^2 / 2.
double tone_level_db(double amplitude) { return 10.0 * std::log10(amplitude * amplitude / 2.0); }

// Away from the first and last blocks, where codec priming and the filters'
// run-in lower the level, every 0.1 s block reads the tone's level, give or
// take the coding noise of a lossy codec.
void expect_tone_level(const std::vector<float>& signal, double amplitude) {
  const std::vector<std::int32_t> envelope = compute_envelope(signal);
  ASSERT_GE(envelope.size(), 8u);
  for (std::size_t k = 2; k + 2 < envelope.size(); ++k) {
    EXPECT_NEAR(envelope[k], tone_level_db(amplitude), 1.5) << "block " << k;
  }
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::vector<std::string> lavfi(const std::string& source) { return {"-f", "lavfi", "-i", source}; }

std::string stereo_aac_mp4(double seconds) {
  const std::string name = "aac_stereo_" + std::to_string(static_cast<int>(seconds)) + "s.mp4";
  return encoded_fixture(
      name, with(lavfi(tone_source({"S", "S"}, 48000, seconds)), {"-c:a", "aac", "-movflags", "+faststart"}));
}

class DecoderRouteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { apply_process_policy(); }
};

struct EncodedCase {
  const char* name;
  std::vector<std::string> args;
  std::int32_t channels;
  double rate;
  double monoAmplitude;     // the tone's amplitude after the mono mix
  bool durationFromSignal;  // the file gives no trustworthy duration
};

TEST_F(DecoderRouteTest, ReadsEachKindOfCompressedAudio) {
  const double a = 0.5;
  const std::string mono44 = tone_source({"S"}, 44100, 3);
  const std::string stereo44 = tone_source({"S", "S"}, 44100, 3);
  const std::string stereo48 = tone_source({"S", "S"}, 48000, 3);
  // The low-frequency channel stays silent: codecs band-limit it far below
  // the tone.
  const std::string surround48 = tone_source({"S", "S", "S", "0", "S", "S"}, 48000, 3, a, "5.1");
  const std::vector<std::string> coverArt = {"-f",
                                             "lavfi",
                                             "-i",
                                             "color=c=red:s=64x64:d=1",
                                             "-map",
                                             "0:a",
                                             "-map",
                                             "1:v",
                                             "-c:a",
                                             "libmp3lame",
                                             "-c:v",
                                             "mjpeg",
                                             "-frames:v",
                                             "1",
                                             "-disposition:v",
                                             "attached_pic"};
  const std::vector<EncodedCase> cases = {
      {"aac_mono_44k.m4a", with(lavfi(mono44), {"-c:a", "aac"}), 1, 44100, a, false},
      {"aac_stereo_48k.mp4", with(lavfi(stereo48), {"-c:a", "aac"}), 2, 48000, a, false},
      {"aac_51_48k.m4a", with(lavfi(surround48), {"-c:a", "aac"}), 6, 48000, a * 5 / 6, false},
      {"stereo_44k.mp3", with(lavfi(stereo44), {"-c:a", "libmp3lame"}), 2, 44100, a, false},
      {"cover_art.mp3", with(lavfi(stereo44), coverArt), 2, 44100, a, false},
      {"no_info_frame.mp3", with(lavfi(mono44), {"-c:a", "libmp3lame", "-write_xing", "0"}), 1, 44100, a,
       true},
      {"adts.aac", with(lavfi(stereo48), {"-c:a", "aac"}), 2, 48000, a, true},
      {"opus_stereo.ogg", with(lavfi(stereo48), {"-c:a", "libopus"}), 2, 48000, a, false},
      {"opus_stereo.webm", with(lavfi(stereo44), {"-c:a", "libopus"}), 2, 48000, a, false},
      {"vorbis_stereo.ogg", with(lavfi(stereo44), {"-c:a", "libvorbis"}), 2, 44100, a, false},
      {"mono_96k.flac", with(lavfi(tone_source({"S"}, 96000, 3)), {"-c:a", "flac"}), 1, 96000, a, false},
      {"stereo_48k.ac3", with(lavfi(stereo48), {"-c:a", "ac3"}), 2, 48000, a, true},
      {"surround_48k.eac3", with(lavfi(surround48), {"-c:a", "eac3"}), 6, 48000, a * 5 / 6, true},
      {"float_stereo.mkv", with(lavfi(stereo44), {"-c:a", "pcm_f32le"}), 2, 44100, a, false},
      // Sample formats the movie reader leaves to the decoder.
      {"pcm_s8.mov", with(lavfi(mono44), {"-c:a", "pcm_s8"}), 1, 44100, a, false},
      {"pcm_in32.mov", with(lavfi(stereo48), {"-c:a", "pcm_s32be"}), 2, 48000, a, false},
      {"pcm_fl64.mov", with(lavfi(stereo44), {"-c:a", "pcm_f64be"}), 2, 44100, a, false},
  };
  for (const EncodedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = encoded_fixture(c.name, c.args);
    ClipAudio clip;
    ASSERT_EQ(decode_file(path, clip), std::nullopt);
    EXPECT_FALSE(clip.media.hasVideo);  // cover art is not video
    EXPECT_EQ(clip.media.width, 0);
    EXPECT_EQ(clip.media.audioChannels, c.channels);
    EXPECT_EQ(clip.media.audioRate, c.rate);
    // Encoder delay and padding may add or trim a few tens of milliseconds.
    EXPECT_NEAR(static_cast<double>(clip.signal.size()), 6000.0, 120.0);
    if (c.durationFromSignal) {
      EXPECT_EQ(clip.duration, static_cast<double>(clip.signal.size()) / 2000.0);
    } else {
      EXPECT_NEAR(clip.duration, 3.0, 0.06);
    }
    expect_tone_level(clip.signal, c.monoAmplitude);
  }
}

// An Ogg stream's last granule position counts the Opus pre-skip, which the
// decoder drops: the duration is that of the audio, as in other containers.
TEST_F(DecoderRouteTest, OggOpusDurationLeavesOutThePreSkip) {
  for (const int seconds : {3, 10}) {
    SCOPED_TRACE(seconds);
    const std::string path =
        encoded_fixture("opus_" + std::to_string(seconds) + "s_mono.ogg",
                        with(lavfi(tone_source({"S"}, 48000, seconds)), {"-c:a", "libopus"}));
    ClipAudio clip;
    ASSERT_EQ(decode_file(path, clip), std::nullopt);
    EXPECT_NEAR(clip.duration, seconds, 1e-9);
  }
}

TEST_F(DecoderRouteTest, VideoFileTakesVideoAndAudioFactsFromTheDecoder) {
  const std::string path = encoded_fixture(
      "video_audio.mp4",
      with(lavfi("testsrc=size=320x240:rate=25:duration=2"),
           with(lavfi(tone_source({"S", "S"}, 48000, 2)),
                {"-c:v", "libx264", "-c:a", "aac", "-metadata", "creation_time=2024-05-06T07:08:09Z"})));
  ClipAudio clip;
  ASSERT_EQ(decode_file(path, clip), std::nullopt);
  EXPECT_TRUE(clip.media.hasVideo);
  EXPECT_EQ(clip.media.width, 320);
  EXPECT_EQ(clip.media.height, 240);
  EXPECT_EQ(clip.media.fps, 25.0);
  EXPECT_EQ(clip.media.audioChannels, 2);
  EXPECT_EQ(clip.media.audioRate, 48000.0);
  EXPECT_NEAR(clip.duration, 2.0, 0.03);
  expect_tone_level(clip.signal, 0.5);
}

TEST_F(DecoderRouteTest, KeepsFactsTheContainerGaveAndReplacesItsDuration) {
  const std::string path =
      encoded_fixture("video_audio_small.mp4",
                      with(lavfi("testsrc=size=160x120:rate=30000/1001:duration=1"),
                           with(lavfi(tone_source({"S"}, 44100, 1)), {"-c:v", "libx264", "-c:a", "aac"})));
  ClipAudio clip;
  clip.duration = 7.5;
  clip.media.width = 1080;  // a quarter-turn applied by the movie reader
  clip.media.height = 1920;
  clip.media.fps = 24.0;
  clip.media.audioChannels = 3;  // summed over sound tracks
  clip.media.audioRate = 32000.0;
  ASSERT_EQ(decode_file(path, clip), std::nullopt);
  EXPECT_NEAR(clip.duration, 1.0, 0.03);
  EXPECT_TRUE(clip.media.hasVideo);
  EXPECT_EQ(clip.media.width, 1080);
  EXPECT_EQ(clip.media.height, 1920);
  EXPECT_EQ(clip.media.fps, 24.0);
  EXPECT_EQ(clip.media.audioChannels, 3);
  EXPECT_EQ(clip.media.audioRate, 32000.0);

  // With the frame size and rate left at 0 by the container, the decoder's
  // are taken, the rate as its exact ratio.
  ClipAudio fresh;
  fresh.media.audioChannels = 3;
  ASSERT_EQ(decode_file(path, fresh), std::nullopt);
  EXPECT_EQ(fresh.media.width, 160);
  EXPECT_EQ(fresh.media.height, 120);
  EXPECT_EQ(fresh.media.fps, 30000.0 / 1001.0);
  EXPECT_EQ(fresh.media.audioRate, 0.0);  // audio facts only come together
}

TEST_F(DecoderRouteTest, VideoWithoutAudioSucceedsWithAnEmptySignal) {
  const std::string path = encoded_fixture(
      "video_only.mp4", with(lavfi("testsrc=size=320x240:rate=30000/1001:duration=1"), {"-c:v", "libx264"}));
  ClipAudio clip;
  ASSERT_EQ(decode_file(path, clip), std::nullopt);
  EXPECT_TRUE(clip.signal.empty());
  EXPECT_TRUE(clip.media.hasVideo);
  EXPECT_EQ(clip.media.width, 320);
  EXPECT_EQ(clip.media.height, 240);
  EXPECT_EQ(clip.media.fps, 30000.0 / 1001.0);
  EXPECT_EQ(clip.media.audioChannels, 0);
  EXPECT_NEAR(clip.duration, 1.0, 0.01);
}

// Bytes overwritten in the middle of the audio, well away from the headers
// of a file that keeps its index in front.
void damage_middle(Bytes& bytes) {
  const std::size_t at = bytes.size() * 6 / 10;
  for (std::size_t i = 0; i < 400; ++i) bytes[at + i] = static_cast<unsigned char>(0x5A ^ i);
}

TEST_F(DecoderRouteTest, DamagedOrCutAudioStillReadsWhatIsThere) {
  const std::string aac = stereo_aac_mp4(10);
  const std::string mp3 = encoded_fixture(
      "stereo_10s.mp3", with(lavfi(tone_source({"S", "S"}, 44100, 10)), {"-c:a", "libmp3lame"}));
  struct Case {
    std::string path;
    double minSeconds, maxSeconds;  // of signal
  };
  const std::vector<Case> cases = {
      {derived_fixture("damaged.mp4", aac, damage_middle), 9.5, 10.1},
      {derived_fixture("damaged.mp3", mp3, damage_middle), 9.5, 10.1},
      // Cut inside the audio: the index promises more than the file holds.
      {derived_fixture("cut.mp4", aac, [](Bytes& b) { b.resize(b.size() * 6 / 10); }), 4.0, 8.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ClipAudio clip;
    ASSERT_EQ(decode_file(c.path, clip), std::nullopt);
    const double seconds = static_cast<double>(clip.signal.size()) / 2000.0;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);
    // The audio before the damage is intact.
    std::vector<float> before(clip.signal.begin(),
                              clip.signal.begin() + static_cast<std::ptrdiff_t>(clip.signal.size() / 2));
    expect_tone_level(before, 0.5);
  }
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST_F(DecoderRouteTest, EachFailureGivesItsReasonAndLeavesTheClipAlone) {
  const std::string aac = stereo_aac_mp4(3);
  const std::string text = derived_fixture("notes.txt", aac, [](Bytes& b) {
    const std::string line = "Shot list: scene 4, take 2, camera B on the crane.\n";
    b.clear();
    for (int i = 0; i < 100; ++i) b.insert(b.end(), line.begin(), line.end());
  });
  const auto noise = [](std::size_t count) {
    return [count](Bytes& b) {
      b.resize(count);
      std::uint32_t x = 2463534242u;
      for (unsigned char& byte : b) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        byte = static_cast<unsigned char>(x);
      }
    };
  };
  const std::string opus =
      encoded_fixture("opus_10s.opus", with(lavfi(tone_source({"S"}, 48000, 10)), {"-c:a", "libopus"}));
  const std::string pcmMov =
      encoded_fixture("pcm_s16.mov", with(lavfi(tone_source({"S"}, 48000, 1)), {"-c:a", "pcm_s16be"}));
  struct Case {
    std::string path;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {derived_fixture("empty.wav", aac, [](Bytes& b) { b.clear(); }), "FFmpeg can't open this file"},
      {text, "FFmpeg can't open this file"},
      {derived_fixture("noise.bin", aac, noise(100000)), "FFmpeg can't open this file"},
      // The index sits after the audio and the file ends before it.
      {derived_fixture(
           "no_index.mp4",
           encoded_fixture("index_last.mp4", with(lavfi(tone_source({"S"}, 48000, 3)), {"-c:a", "aac"})),
           [](Bytes& b) { b.resize(b.size() / 2); }),
       "FFmpeg can't open this file"},
      // Lists that name a good file beside them: a clip is its own file only.
      {derived_fixture("list.ffconcat", aac,
                       [&](Bytes& b) {
                         b = text_bytes("ffconcat version 1.0\nfile '" +
                                        std::filesystem::path(aac).filename().string() + "'\n");
                       }),
       "FFmpeg can't open this file"},
      {derived_fixture("list.m3u8", aac,
                       [&](Bytes& b) {
                         b = text_bytes("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:3.0,\n" + aac +
                                        "\n#EXT-X-ENDLIST\n");
                       }),
       "FFmpeg can't open this file"},
      // A sound track of a coding no decoder knows.
      {derived_fixture("unknown_coding.mov", pcmMov,
                       [](Bytes& b) {
                         const unsigned char twos[] = {'t', 'w', 'o', 's'};
                         auto at = std::search(b.begin(), b.end(), twos, twos + 4);
                         ASSERT_NE(at, b.end());
                         std::memcpy(&*at, "qqqq", 4);
                       }),
       "FFmpeg can't decode the audio in this file"},
      // A Sun audio file of 16-bit samples at 1 Hz: no audio has that rate.
      {derived_fixture("one_hertz.au", aac,
                       [](Bytes& b) {
                         b = {'.', 's', 'n',  'd', 0, 0, 0, 24,  // magic, data offset
                              0,   0,   0x40, 0,                 // data bytes: 16,384
                              0,   0,   0,    3,                 // 16-bit linear PCM
                              0,   0,   0,    1,                 // 1 Hz
                              0,   0,   0,    1};                // mono
                         b.resize(24 + 16384, 0x11);
                       }),
       "Unknown audio format"},
      // Noise that only its name calls audio: no frame tells the format.
      {derived_fixture("noise.mp3", aac, noise(100000)), "Unknown audio format"},
      // More damage than the demuxer searches past for its next page.
      {derived_fixture(
           "gap.opus", opus,
           [](Bytes& b) { b.insert(b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2), 70000, 0); }),
       "Reading the audio failed part way"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ClipAudio clip;
    clip.duration = 4.25;
    clip.media.width = 640;
    clip.signal = {0.25f};
    const std::optional<std::string> reason = decode_file(c.path, clip);
    ASSERT_TRUE(reason.has_value());
    EXPECT_EQ(*reason, c.reason);
    EXPECT_EQ(clip.duration, 4.25);
    EXPECT_EQ(clip.media.width, 640);
    EXPECT_FALSE(clip.media.hasVideo);
    EXPECT_EQ(clip.media.audioChannels, 0);
    EXPECT_EQ(clip.signal, std::vector<float>{0.25f});
  }
}

// The decoder's float blocks go through the same mono mix and filters as
// PCM read directly, so the same samples give the same analysis signal.
TEST_F(DecoderRouteTest, AgreesWithTheDirectPcmPathOnTheSameSamples) {
  const std::string source =
      "aevalsrc=exprs=0.4*sin(2*PI*300*t)+0.2*sin(2*PI*1130*t)|0.3*sin(2*PI*700*t+1):"
      "sample_rate=44100:duration=2";
  struct Case {
    const char* encoded;
    std::vector<std::string> codec;
    const char* raw;
    std::vector<std::string> rawFormat;
    PcmFormat format;
  };
  const std::vector<Case> cases = {
      {"same_samples.flac",
       {"-c:a", "flac", "-sample_fmt", "s16"},
       "same_samples.s16",
       {"-c:a", "pcm_s16le", "-f", "s16le"},
       PcmFormat{44100, 2, 16, false, false}},
      {"same_samples.mkv",
       {"-c:a", "pcm_f32le"},
       "same_samples.f32",
       {"-c:a", "pcm_f32le", "-f", "f32le"},
       PcmFormat{44100, 2, 32, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    ClipAudio clip;
    ASSERT_EQ(decode_file(encoded_fixture(c.encoded, with(lavfi(source), c.codec)), clip), std::nullopt);

    const Bytes raw = test::read_bytes(encoded_fixture(c.raw, with(lavfi(source), c.rawFormat)));
    const std::size_t frames = raw.size() / (2 * static_cast<std::size_t>(c.format.bitsPerSample) / 8);
    std::vector<float> mono(frames);
    pcm_to_mono(raw.data(), frames, c.format, mono.data());
    Decimator decimator(c.format.sampleRate);
    decimator.push(mono.data(), mono.size());
    const std::vector<float> direct = resample_to_analysis_rate(decimator.finish(), decimator.output_rate());

    ASSERT_EQ(clip.signal.size(), direct.size());
    for (std::size_t i = 0; i < direct.size(); ++i) {
      ASSERT_NEAR(clip.signal[i], direct[i], 1e-6f) << "sample " << i;
    }
  }
}

}  // namespace
}  // namespace velmo
