/*
 * Builds WAVE files as byte arrays and checks both steps of reading them: which files probe_wave
 * accepts and the layout it reports, then the duration, media facts and signal that read_wave_clip
 * produces. Three tests walk tables of cases whose expected values are worked out by hand. The
 * last test takes its expected signal from Decimator and resample_to_analysis_rate instead, so it
 * ties the reader to those two rather than to fixed numbers. Each read starts from a fresh
 * ClipAudio, so no result carries over from an earlier one.
 */
#include "media/wave_reader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "media/analysis_resample.h"
#include "media/byte_source.h"
#include "media/clip_reader.h"
#include "media/decimator.h"
#include "support/media_file_builder.h"

namespace velmo {
namespace {

using namespace velmo::test;

// The cast to 16 unsigned bits wraps negative samples to their two's complement pattern, so -1 is
// stored as FF FF; 0x4000 becomes 00 40.
Bytes pcm16(std::initializer_list<int> samples) {
  Bytes out;
  for (int s : samples) put_le(out, static_cast<std::uint16_t>(s), 2);
  return out;
}

// The fields after applies describe the expected layout and are compared only for accepted files,
// so refused cases leave them at their defaults.
struct RouteCase {
  const char* name;
  Bytes file;
  bool applies;
  std::int32_t channels = 0;
  std::int32_t bits = 0;
  bool isFloat = false;
  std::uint64_t dataLength = 0;
};

// Accepted cases expect the number of data bytes that can really be read, which may be less than
// the size the header claims. The rate cases sit on both sides of each limit: 1000 and 1536000 Hz
// are accepted, 999 and 1536001 Hz are refused.
TEST(ProbeWave, DecidesWhichFilesItReads) {
  const Bytes fmt16 = wave_chunk("fmt ", fmt_data(1, 2, 48000, 16));
  const Bytes data8 = wave_chunk("data", zeros(8));
  // In an extensible format chunk the real sample code is the first two bytes of the subformat, at
  // offset 24. Cutting the chunk to 24 bytes removes exactly that, so the code stays 0xFFFE and
  // the file is refused.
  Bytes shortExtensible = extensible_fmt_data(1, 2, 48000, 16);
  shortExtensible.resize(24);
  // In the RF64 cases a data size of 0xFFFFFFFF hands over to ds64: a ds64 size of 4 gives 4,
  // while 1 << 30 is cut to the 8 bytes present. A plain data size wins over ds64, so 6 is
  // expected although ds64 says 2.
  const std::vector<RouteCase> cases = {
      {"16-bit PCM", wave_file("RIFF", {fmt16, data8}), true, 2, 16, false, 8},
      {"data before fmt goes elsewhere", wave_file("RIFF", {data8, fmt16}), false},
      {"12-bit PCM goes elsewhere", wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 1, 8000, 12)), data8}),
       false},
      {"A-law goes elsewhere", wave_file("RIFF", {wave_chunk("fmt ", fmt_data(6, 1, 8000, 8)), data8}),
       false},
      {"64-bit float goes elsewhere",
       wave_file("RIFF", {wave_chunk("fmt ", fmt_data(3, 1, 8000, 64)), data8}), false},
      {"24-bit float goes elsewhere",
       wave_file("RIFF", {wave_chunk("fmt ", fmt_data(3, 1, 8000, 24)), data8}), false},
      {"no channels", wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 0, 8000, 16)), data8}), false},
      {"rate 0", wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 1, 0, 16)), data8}), false},
      {"rate 1 Hz", wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 1, 1, 16)), data8}), false},
      {"rate 999 Hz", wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 1, 999, 16)), data8}), false},
      {"rate 1000 Hz", wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 1, 1000, 16)), data8}), true, 1, 16,
       false, 8},
      {"rate 1536000 Hz", wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 1, 1536000, 16)), data8}), true,
       1, 16, false, 8},
      {"rate 1536001 Hz", wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 1, 1536001, 16)), data8}), false},
      {"rate 4.29 GHz", wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 1, 0xFFFFFFFF, 16)), data8}),
       false},
      {"fmt shorter than 16 bytes", wave_file("RIFF", {wave_chunk("fmt ", zeros(14)), data8}), false},
      {"8-bit PCM", wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 1, 8000, 8)), data8}), true, 1, 8,
       false, 8},
      {"extensible PCM subformat",
       wave_file("RIFF", {wave_chunk("fmt ", extensible_fmt_data(1, 2, 48000, 24)), data8}), true, 2, 24,
       false, 8},
      {"extensible float subformat",
       wave_file("RIFF", {wave_chunk("fmt ", extensible_fmt_data(3, 1, 48000, 32)), data8}), true, 1, 32,
       true, 8},
      {"extensible format chunk below 26 bytes keeps code 0xFFFE",
       wave_file("RIFF", {wave_chunk("fmt ", shortExtensible), data8}), false},
      {"odd-sized chunk before fmt is padded",
       wave_file("RIFF", {wave_chunk("LIST", {'a', 'b', 'c'}), fmt16, data8}), true, 2, 16, false, 8},
      {"RIFF data chunk longer than the file", wave_file("RIFF", {fmt16, wave_chunk("data", zeros(8), 1000)}),
       true, 2, 16, false, 8},
      {"RF64 with ds64",
       wave_file("RF64", {wave_chunk("ds64", ds64_data(4)), fmt16, wave_chunk("data", zeros(8), 0xFFFFFFFF)}),
       true, 2, 16, false, 4},
      {"RF64 ds64 larger than the file",
       wave_file("RF64",
                 {wave_chunk("ds64", ds64_data(1 << 30)), fmt16, wave_chunk("data", zeros(8), 0xFFFFFFFF)}),
       true, 2, 16, false, 8},
      {"RF64 without ds64 reads to the end",
       wave_file("RF64", {fmt16, wave_chunk("data", zeros(8), 0xFFFFFFFF)}), true, 2, 16, false, 8},
      {"RF64 with a plain data size",
       wave_file("RF64", {wave_chunk("ds64", ds64_data(2)), fmt16, wave_chunk("data", zeros(8), 6)}), true, 2,
       16, false, 6},
      {"not WAVE", join({Bytes{'R', 'I', 'F', 'F', 20, 0, 0, 0, 'A', 'V', 'I', ' '}, zeros(20)}), false},
      {"header only", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0, 0, 0}, false},
      {"empty file", {}, false},
      {"no data chunk", wave_file("RIFF", {fmt16}), false},
  };
  for (const RouteCase& c : cases) {
    MemorySource source(c.file);
    const std::optional<WaveLayout> layout = probe_wave(source);
    // An ASSERT ends the whole test at the first wrong decision, which also keeps the checks below
    // from reading an empty layout.
    ASSERT_EQ(layout.has_value(), c.applies) << c.name;
    if (!layout) continue;
    EXPECT_EQ(layout->format.channels, c.channels) << c.name;
    EXPECT_EQ(layout->format.bitsPerSample, c.bits) << c.name;
    EXPECT_EQ(layout->format.isFloat, c.isFloat) << c.name;
    EXPECT_FALSE(layout->format.bigEndian) << c.name;
    EXPECT_EQ(layout->dataLength, c.dataLength) << c.name;
  }
}

// The level is the frame's samples scaled to the range -1 to 1 and averaged over its channels.
// Stereo 0x4000 and 0x2000 are 0.5 and 0.25, so 0.375 is expected; the 8-bit value 192 gives (192
// - 128) / 128 = 0.5; the float pair 0.25 and -0.25 cancels to 0.
struct ContentCase {
  const char* name;
  Bytes fmt;
  Bytes frame;  // one frame, repeated
  float level;  // the analysis signal away from its ends
  std::int32_t channels;
};

Bytes repeat(const Bytes& frame, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

TEST(ReadWaveClip, ReadsEverySampleFormatToItsLevel) {
  const std::vector<ContentCase> cases = {
      {"8-bit centred on 128", fmt_data(1, 1, 8000, 8), {192}, 0.5f, 1},
      {"16-bit stereo", fmt_data(1, 2, 8000, 16), pcm16({0x4000, 0x2000}), 0.375f, 2},
      {"24-bit", fmt_data(1, 1, 8000, 24), {0x00, 0x00, 0xC0}, -0.5f, 1},
      {"32-bit integer", fmt_data(1, 1, 8000, 32), {0, 0, 0, 0x20}, 0.25f, 1},
      {"32-bit float", fmt_data(3, 1, 8000, 32), {0, 0, 0x80, 0x3E}, 0.25f, 1},
      {"extensible 24-bit PCM", extensible_fmt_data(1, 1, 8000, 24), {0x00, 0x00, 0x40}, 0.5f, 1},
      {"extensible float",
       extensible_fmt_data(3, 2, 8000, 32),
       {0, 0, 0x80, 0x3E, 0, 0, 0x80, 0xBE},
       0.0f,
       2},
  };
  for (const ContentCase& c : cases) {
    // Repeating one frame makes a constant signal, so a single level describes the whole clip, and
    // 16000 frames at 8000 Hz last exactly 2 seconds.
    const Bytes file =
        wave_file("RIFF", {wave_chunk("fmt ", c.fmt), wave_chunk("data", repeat(c.frame, 16000))});
    MemorySource source(file);
    ClipAudio clip;
    ASSERT_TRUE(read_wave_clip(source, clip)) << c.name;
    EXPECT_EQ(clip.duration, 2.0) << c.name;
    EXPECT_EQ(clip.media.audioChannels, c.channels) << c.name;
    EXPECT_EQ(clip.media.audioRate, 8000.0) << c.name;
    ASSERT_EQ(clip.signal.size(), 3999u) << c.name;
    // The first and last 50 values are left out because the level holds only away from the ends.
    // Writing i + 50 < size rather than i < size - 50 keeps the unsigned arithmetic from wrapping
    // if the signal were ever shorter than 50.
    for (std::size_t i = 50; i + 50 < clip.signal.size(); ++i)
      ASSERT_NEAR(clip.signal[i], c.level, 1e-6f) << c.name << " at " << i;
  }
}

// A frame here is 4 bytes, two channels of 16 bits. The 32002 and 32003 byte chunks both hold 8000
// whole frames, so the remaining 2 or 3 bytes must not lengthen the 1.0 s. With no whole frame the
// read still succeeds, giving duration 0 and an empty signal.
TEST(ReadWaveClip, DurationCountsWholeFramesPresent) {
  struct Case {
    const char* name;
    Bytes file;
    double duration;
    bool emptySignal;
  };
  const Bytes fmt = wave_chunk("fmt ", fmt_data(1, 2, 8000, 16));
  const std::vector<Case> cases = {
      {"data chunk claims more than the file",
       wave_file("RIFF", {fmt, wave_chunk("data", zeros(8000 * 4 + 2), 1u << 30)}), 1.0, false},
      {"trailing partial frame", wave_file("RIFF", {fmt, wave_chunk("data", zeros(8000 * 4 + 3))}), 1.0,
       false},
      {"data shorter than one frame", wave_file("RIFF", {fmt, wave_chunk("data", zeros(3))}), 0.0, true},
      {"empty data chunk", wave_file("RIFF", {fmt, wave_chunk("data", {})}), 0.0, true},
  };
  for (const Case& c : cases) {
    MemorySource source(c.file);
    ClipAudio clip;
    ASSERT_TRUE(read_wave_clip(source, clip)) << c.name;
    EXPECT_EQ(clip.duration, c.duration) << c.name;
    EXPECT_EQ(clip.signal.empty(), c.emptySignal) << c.name;
  }
}

// One frame takes 65535 * 4 = 262140 bytes, so the file holds just 20 frames in about 5 MB. A
// buffer sized by a fixed frame count would dwarf the file itself.
TEST(ReadWaveClip, ManyChannelsDoNotAskForAHugeBuffer) {
  // 65,535 channels of 32-bit float: 262,144 frames would be 68 GB.
  const Bytes data = zeros(65535u * 4 * 20);
  const Bytes file =
      wave_file("RIFF", {wave_chunk("fmt ", fmt_data(3, 65535, 8000, 32)), wave_chunk("data", data)});
  MemorySource source(file);
  ClipAudio clip;
  ASSERT_TRUE(read_wave_clip(source, clip));
  EXPECT_EQ(clip.media.audioChannels, 65535);
  EXPECT_EQ(clip.duration, 20.0 / 8000);
}

TEST(ReadWaveClip, SameSamplesWhateverTheReadSizeFromFileOrMemory) {
  // More than one read's worth of frames: the signal must equal the one made
  // from the same samples pushed at once, whether the bytes come from the
  // file or from memory.
  const std::size_t frames = 262144 * 2 + 1234;
  // The samples come from a generator with a fixed start value, so each run tests the same noise.
  // The unsigned state wraps modulo 2^32 by definition, and its upper 16 bits become the sample.
  Bytes data;
  std::vector<float> mono(frames);
  std::uint32_t state = 1;
  for (std::size_t i = 0; i < frames; ++i) {
    state = state * 1664525u + 1013904223u;
    const std::int16_t s = static_cast<std::int16_t>(state >> 16);
    put_le(data, static_cast<std::uint16_t>(s), 2);
    // Scaling by 1/32768 is exact in float for every 16-bit value, so these inputs add no rounding
    // of their own to the exact comparison at the end.
    mono[i] = static_cast<float>(s) * 0x1p-15f;
  }
  const Bytes bytes =
      wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 1, 48000, 16)), wave_chunk("data", data)});
  // Declared ahead of the file source, so it is destroyed after it.
  TempFiles files;
  FileSource file;
  ASSERT_TRUE(file.open(files.write("long.wav", bytes)));
  MemorySource memory(bytes);
  Decimator decimator(48000);
  // All 525522 samples go in with one push, so the reference has no seams between blocks that the
  // reader's output could share.
  decimator.push(mono.data(), mono.size());
  const std::vector<float> expected = resample_to_analysis_rate(decimator.finish(), decimator.output_rate());
  for (ByteSource* source : std::initializer_list<ByteSource*>{&file, &memory}) {
    ClipAudio clip;
    ASSERT_TRUE(read_wave_clip(*source, clip));
    // Equality is exact, without a tolerance: a sample lost, repeated or filtered differently
    // where two reads meet shows up, as does any difference between file and memory.
    EXPECT_EQ(clip.signal, expected);
  }
}

}  // namespace
}  // namespace velmo
