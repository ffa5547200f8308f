/*
 * Checks the parsers that turn the codec configuration of a movie's sound entry into a channel
 * count and sample rate. Inputs are written as bit fields or raw bytes, and expect_rows runs a
 * table of them through one parser. The first tests take the parsers one at a time; the last feeds
 * whole stsd contents to sound_track_facts, where the configuration is weighed against what the
 * entry itself states. An expected rate of 0 means that the configuration is accepted but states
 * no rate.
 */
#include "media/codec_config.h"

#include <gtest/gtest.h>

#include "support/media_file_builder.h"

namespace velmo {
namespace {

using namespace velmo::test;

// Fields of (bit count, value), most significant bit first, padded with
// zero bits to whole bytes.
Bytes bits(std::initializer_list<std::pair<int, std::uint64_t>> fields) {
  Bytes out;
  // Counts the bits taken in the last byte. Starting at 8, as if a byte were full, makes the first
  // bit open a new one, and an empty list gives no bytes.
  int used = 8;
  for (const auto& [count, value] : fields) {
    for (int i = count - 1; i >= 0; --i) {
      if (used == 8) out.push_back(0), used = 0;
      // Bits fill each byte from the top: {5, 2}, {4, 3}, {4, 2}, {3, 0} gives 00010001 10010000,
      // the bytes 0x11 0x90. Bits of a value above its count are dropped without notice.
      out.back() |= static_cast<unsigned char>(((value >> i) & 1u) << (7 - used++));
    }
  }
  return out;
}

struct Row {
  const char* rule;
  Bytes bytes;
  std::optional<CodedAudio> expected;  // nothing: the parser gives nothing
};

CodedAudio coded(std::int32_t channels, double rate, bool rateMayDouble = false) {
  return CodedAudio{channels, rate, rateMayDouble};
}

// Rows that expect nothing end at the presence check. The ASSERT returns from this helper on the
// first row where presence differs, so later rows of that table are not run.
void expect_rows(std::optional<CodedAudio> (*parse)(ByteCursor), const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    const std::optional<CodedAudio> got = parse(ByteCursor(row.bytes.data(), row.bytes.size()));
    ASSERT_EQ(got.has_value(), row.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->channels, row.expected->channels);
    EXPECT_EQ(got->sampleRate, row.expected->sampleRate);
    EXPECT_EQ(got->rateMayDouble, row.expected->rateMayDouble);
  }
}

// GASpecificConfig of plain AAC: frame length, core coder, extension flags.
constexpr std::pair<int, std::uint64_t> kGa = {3, 0};

// Each full row starts with 5 bits of object type, 4 bits of rate index and 4 bits of channel
// configuration. Type 31 is an escape: 6 more bits are added to 32, so {6, 4} means 36. With
// explicit SBR a second rate index follows: index 6 is a core rate of 24 kHz and index 3 the 48
// kHz delivered.
TEST(CodecConfig, AudioSpecificConfig) {
  // The rate is expected to be open to doubling only in the 16 kHz row, which says nothing of SBR.
  // At 22.05 kHz the sync extension says SBR is absent, which settles the rate. The row with 14
  // delay bits all set checks that they are stepped over, as the search for 0x2B7 would otherwise
  // begin at the wrong bit.
  expect_rows(
      parse_audio_specific_config,
      {
          {"LC, 48 kHz (index 3), stereo", bits({{5, 2}, {4, 3}, {4, 2}, kGa}), coded(2, 48000)},
          {"LC mono at 16 kHz: implicit SBR may double the rate", bits({{5, 2}, {4, 8}, {4, 1}, kGa}),
           coded(1, 16000, true)},
          {"channel configuration 7 is 7.1", bits({{5, 2}, {4, 3}, {4, 7}, kGa}), coded(8, 48000)},
          {"channel configuration 11 is 6.1", bits({{5, 2}, {4, 3}, {4, 11}, kGa}), coded(7, 48000)},
          {"reserved channel configuration 8", bits({{5, 2}, {4, 3}, {4, 8}, kGa}), std::nullopt},
          {"index 15: the rate follows in 24 bits", bits({{5, 2}, {4, 15}, {24, 37800}, {4, 2}, kGa}),
           coded(2, 37800)},
          {"reserved rate index: no rate stated", bits({{5, 2}, {4, 13}, {4, 2}, kGa}), coded(2, 0)},
          {"escaped object type 36 (ALS) is not AAC", bits({{5, 31}, {6, 4}, {4, 3}, {4, 2}, kGa}),
           std::nullopt},
          {"explicit SBR (type 5): the extension rate", bits({{5, 5}, {4, 6}, {4, 2}, {4, 3}, {5, 2}, kGa}),
           coded(2, 48000)},
          {"explicit parametric stereo (type 29): one coded channel, two delivered",
           bits({{5, 29}, {4, 6}, {4, 1}, {4, 3}, {5, 2}, kGa}), coded(2, 48000)},
          {"sync extension 0x2B7 with SBR present: the extension rate",
           bits({{5, 2}, {4, 7}, {4, 1}, kGa, {11, 0x2B7}, {5, 5}, {1, 1}, {4, 4}}), coded(1, 44100)},
          {"sync extension with SBR absent: the core rate, not doubled",
           bits({{5, 2}, {4, 7}, {4, 1}, kGa, {11, 0x2B7}, {5, 5}, {1, 0}, {4, 0}}), coded(1, 22050)},
          {"sync extensions 0x2B7 and 0x548: parametric stereo",
           bits({{5, 2}, {4, 7}, {4, 1}, kGa, {11, 0x2B7}, {5, 5}, {1, 1}, {4, 4}, {11, 0x548}, {1, 1}}),
           coded(2, 44100)},
          {"core coder delay is skipped",
           bits({{5, 2},
                 {4, 6},
                 {4, 1},
                 {1, 0},
                 {1, 1},
                 {14, 0x3FFF},
                 {1, 0},
                 {11, 0x2B7},
                 {5, 5},
                 {1, 1},
                 {4, 3}}),
           coded(1, 48000)},
          // front: centre (single) and a pair; back: a pair; one LFE
          {"program config element: 5.1",
           bits({{5, 2}, {4, 3}, {4, 0}, kGa,    {4, 0}, {2, 1}, {4, 3}, {4, 2},
                 {4, 0}, {4, 1}, {2, 1}, {3, 0}, {4, 0}, {1, 0}, {1, 0}, {1, 0},
                 {1, 0}, {4, 0}, {1, 1}, {4, 1}, {1, 1}, {4, 2}, {4, 0}, {8, 0}}),
           coded(6, 48000)},
          {"program config element with mixdowns and a comment, then SBR",
           bits({{5, 2}, {4, 6}, {4, 0}, kGa,      {4, 0},      {2, 1}, {4, 6}, {4, 1}, {4, 0}, {4, 0},
                 {2, 0}, {3, 0}, {4, 0}, {1, 1},   {4, 0},      {1, 1}, {4, 0}, {1, 1}, {3, 0}, {1, 1},
                 {4, 0}, {6, 0}, {8, 1}, {8, 'x'}, {11, 0x2B7}, {5, 5}, {1, 1}, {4, 3}}),
           coded(2, 48000)},
          {"program config element cut short",
           bits({{5, 2}, {4, 3}, {4, 0}, kGa, {4, 0}, {2, 1}, {4, 3}, {4, 2}}), std::nullopt},
          {"empty", {}, std::nullopt},
      });
}

// esds content: version and flags, then descriptors (tag, length, body).
Bytes esds(const Bytes& descriptors) { return join({{0, 0, 0, 0}, descriptors}); }
// Read as bits 00010 0011 0001 000: object type 2, rate index 3, channel configuration 1 and three
// zero flags.
const Bytes kMonoAsc = {0x11, 0x88};  // LC, 48 kHz, 1 channel
// object type 0x40, stream type audio, buffer size, max and average bit rate
const Bytes kDecoderConfigHead = {0x40, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

TEST(CodecConfig, Esds) {
  // Length 17 covers the 13 bytes of the head, the inner descriptor's tag and length, and its 2
  // bytes of body; a change to either constant must be carried into the lengths.
  const Bytes decoderConfig = join({{0x04, 17}, kDecoderConfigHead, {0x05, 2}, kMonoAsc});
  // In the first row 25 is 3 bytes of ID and flags, 19 of decoder config and 3 of trailing
  // descriptor. In the four-group row each 0x80 adds seven zero bits and says another group
  // follows, so the value is 28. Flags 0xE0 announce three optional fields of 2, 3 and 2 bytes: 3
  // + 7 + 19 = 29.
  expect_rows(
      parse_esds,
      {
          {"ES descriptor > decoder config > AudioSpecificConfig",
           esds(join({{0x03, 25, 0, 1, 0x00}, decoderConfig, {0x06, 1, 2}})), coded(1, 48000)},
          {"lengths in four 7-bit groups",
           esds(join({{0x03, 0x80, 0x80, 0x80, 28, 0, 1, 0x00, 0x04, 0x80, 0x80, 0x80, 20},
                      kDecoderConfigHead,
                      {0x05, 0x80, 0x80, 0x80, 2},
                      kMonoAsc})),
           coded(1, 48000)},
          {"dependency, URL and OCR stream fields are skipped",
           esds(join({{0x03, 29, 0, 1, 0xE0, 0, 2, 2, 'a', 'b', 0, 3}, decoderConfig})), coded(1, 48000)},
          {"a decoder config descriptor on its own", esds(decoderConfig), coded(1, 48000)},
          {"MPEG-2 AAC LC object type 0x67",
           esds(join({{0x04, 17, 0x67},
                      Bytes(kDecoderConfigHead.begin() + 1, kDecoderConfigHead.end()),
                      {0x05, 2},
                      kMonoAsc})),
           coded(1, 48000)},
          {"MP3 (object type 0x6B) has no AudioSpecificConfig",
           esds(join({{0x04, 17, 0x6B},
                      Bytes(kDecoderConfigHead.begin() + 1, kDecoderConfigHead.end()),
                      {0x05, 2},
                      kMonoAsc})),
           std::nullopt},
          {"no decoder specific info", esds(join({{0x03, 18, 0, 1, 0x00, 0x04, 13}, kDecoderConfigHead})),
           std::nullopt},
          {"descriptor longer than the box", esds(join({{0x03, 40, 0, 1, 0x00}, decoderConfig})),
           std::nullopt},
          {"length in five groups", esds({0x03, 0x80, 0x80, 0x80, 0x80, 1, 0}), std::nullopt},
      });
}

// The channel count is that of acmod plus one for lfeon: acmod 7 is five channels, so 3/2 with LFE
// gives 6. A bsid above 8 lowers the rate: 44100 / 2 = 22050 for 9 and 32000 / 4 = 8000 for 10. In
// the dec3 rows a dependent substream adds its chan_loc channels: 0x080 is a pair, 6 + 2 = 8,
// while 0x041 is two single places, 2 + 1 + 1 = 4. The cut row holds 39 bits padded to 40, so
// eight of the nine chan_loc bits are missing.
TEST(CodecConfig, Dac3AndDec3) {
  // fscod, bsid, bsmod, acmod, lfeon, bit rate code, reserved
  expect_rows(parse_dac3,
              {
                  {"3/2 with LFE at 48 kHz", bits({{2, 0}, {5, 8}, {3, 0}, {3, 7}, {1, 1}, {5, 14}, {5, 0}}),
                   coded(6, 48000)},
                  {"1+1 dual mono is two channels",
                   bits({{2, 1}, {5, 8}, {3, 0}, {3, 0}, {1, 0}, {5, 14}, {5, 0}}), coded(2, 44100)},
                  {"bsid 9: half the coded rate",
                   bits({{2, 1}, {5, 9}, {3, 0}, {3, 1}, {1, 0}, {5, 4}, {5, 0}}), coded(1, 22050)},
                  {"bsid 10: a quarter", bits({{2, 2}, {5, 10}, {3, 0}, {3, 2}, {1, 0}, {5, 4}, {5, 0}}),
                   coded(2, 8000)},
                  {"reserved rate code: no rate stated",
                   bits({{2, 3}, {5, 8}, {3, 0}, {3, 2}, {1, 0}, {5, 4}, {5, 0}}), coded(2, 0)},
                  {"two bytes", {0x10, 0x3D}, std::nullopt},
              });
  // data rate, independent substreams - 1; fscod, bsid, reserved, asvc,
  // bsmod, acmod, lfeon, reserved, dependent substreams, chan_loc or reserved
  expect_rows(
      parse_dec3,
      {
          {"one independent 3/2 + LFE substream",
           bits({{13, 448},
                 {3, 0},
                 {2, 0},
                 {5, 16},
                 {1, 0},
                 {1, 0},
                 {3, 0},
                 {3, 7},
                 {1, 1},
                 {3, 0},
                 {4, 0},
                 {1, 0}}),
           coded(6, 48000)},
          {"a dependent substream adds the rear surround pair: 7.1",
           bits({{13, 1024},
                 {3, 0},
                 {2, 0},
                 {5, 16},
                 {1, 0},
                 {1, 0},
                 {3, 0},
                 {3, 7},
                 {1, 1},
                 {3, 0},
                 {4, 1},
                 {9, 0x080}}),
           coded(8, 48000)},
          {"single locations add one channel each: centre surround and LFE2",
           bits({{13, 1024},
                 {3, 0},
                 {2, 1},
                 {5, 16},
                 {1, 0},
                 {1, 0},
                 {3, 0},
                 {3, 2},
                 {1, 0},
                 {3, 0},
                 {4, 1},
                 {9, 0x041}}),
           coded(4, 44100)},
          {"chan_loc cut off",
           bits(
               {{13, 1024}, {3, 0}, {2, 0}, {5, 16}, {1, 0}, {1, 0}, {3, 0}, {3, 7}, {1, 1}, {3, 0}, {4, 1}}),
           std::nullopt},
          {"no substream", {0x38, 0x00}, std::nullopt},
      });
}

// Numbers in these boxes are big-endian. The first Opus row states an input rate of 0x3E80, or
// 16000, yet 48000 is expected, so the field must not be passed on as the rate.
TEST(CodecConfig, OpusAlacAndFlac) {
  // version, output channels, pre-skip, input rate, gain, mapping family
  expect_rows(parse_dops,
              {
                  {"Opus delivers 48 kHz whatever the input rate",
                   {0, 2, 0x01, 0x38, 0, 0, 0x3E, 0x80, 0, 0, 0},
                   coded(2, 48000)},
                  {"six channels with a mapping table",
                   {0, 6, 0x01, 0x38, 0, 0, 0xBB, 0x80, 0, 0, 1, 4, 2, 0, 4, 1, 2, 3, 5},
                   coded(6, 48000)},
                  {"version 1 is unknown", {1, 2, 0x01, 0x38, 0, 0, 0xBB, 0x80, 0, 0, 0}, std::nullopt},
                  {"0 channels", {0, 0, 0x01, 0x38, 0, 0, 0xBB, 0x80, 0, 0, 0}, std::nullopt},
              });
  // version and flags; frame length, compatible version, bit depth, pb, mb,
  // kb, channels, max run, max frame bytes, average bit rate, rate
  const Bytes alacHead = {0, 0, 0, 0, 0, 0, 0x10, 0, 0, 20, 40, 10, 14};
  expect_rows(
      parse_alac,
      {
          {"mono 20-bit at 96 kHz",
           join({alacHead, {1, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x77, 0x00}}), coded(1, 96000)},
          {"rate cut off", join({alacHead, {1, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x77}}),
           std::nullopt},
          {"0 channels", join({alacHead, {0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x77, 0x00}}),
           std::nullopt},
      });
  // version and flags; block header (last, type 0, length 34); block and
  // frame size bounds; rate (20 bits), channels - 1 (3), bits - 1 (5), ...
  const auto dfla = [](unsigned char header, std::uint32_t rate, std::uint32_t channels) {
    // The stated block length 34 is 10 bytes of size bounds, 8 bytes of bit fields (20 + 3 + 5 +
    // 36 = 64 bits) and 16 bytes of zeros. Channels are stored less one, so 8 is written as 7, the
    // most three bits hold.
    return join({{0, 0, 0, 0, header, 0, 0, 34, 0x10, 0, 0x10, 0, 0, 0, 0, 0, 0, 0},
                 bits({{20, rate}, {3, channels - 1}, {5, 23}, {36, 0}}),
                 zeros(16)});
  };
  // The top bit of the header byte marks the last block and the rest is the type, so 0x80 and 0x00
  // are both STREAMINFO while 0x84 is type 4 and gives nothing.
  expect_rows(parse_dfla,
              {
                  {"STREAMINFO: stereo at 96 kHz", dfla(0x80, 96000, 2), coded(2, 96000)},
                  {"STREAMINFO not last: eight channels at 44.1 kHz", dfla(0x00, 44100, 8), coded(8, 44100)},
                  {"first block is not STREAMINFO", dfla(0x84, 96000, 2), std::nullopt},
                  {"rate 0", dfla(0x80, 0, 2), std::nullopt},
              });
}

// The stsd content of a sound track: the box without its header.
Bytes stsd_content(const Bytes& stsdBox) { return Bytes(stsdBox.begin() + 8, stsdBox.end()); }

TEST(CodecConfig, SoundTrackFacts) {
  const Bytes monoEsds = box("esds", esds(join({{0x04, 17}, kDecoderConfigHead, {0x05, 2}, kMonoAsc})));
  const Bytes dac3 = box("dac3", bits({{2, 0}, {5, 8}, {3, 0}, {3, 7}, {1, 1}, {5, 14}, {5, 0}}));
  // The 16 bits state a 24 kHz core with two channels and say nothing of SBR, so the real rate may
  // be 24 or 48 kHz and the entry's rate decides between them.
  const Bytes implicitSbr = box(
      "esds", esds(join({{0x04, 17}, kDecoderConfigHead, {0x05, 2}, bits({{5, 2}, {4, 6}, {4, 2}, kGa})})));
  struct Case {
    const char* rule;
    Bytes stsd;
    SoundTrackFacts expected;
  };
  // The decoder is expected to decide where a compressed entry yields no usable configuration; the
  // entry's own numbers then stand in. In the overrun row a box claims 99 bytes, more than the
  // entry holds, so the valid dac3 after it is not reached and the count stays 2 rather than 6.
  // The twos row carries a dac3 box too, but it has no effect on uncompressed samples.
  const std::vector<Case> cases = {
      {"AAC: the configuration's mono replaces the entry's placeholder 2",
       stsd_sound("mp4a", 2, 16, 44100, monoEsds),
       {1, 48000, false}},
      {"AC-3 5.1 after another box",
       stsd_sound("ac-3", 2, 16, 48000, join({box("btrt", zeros(12)), dac3})),
       {6, 48000, false}},
      {"QuickTime version 1 entry with the configuration inside wave",
       stsd_sound("mp4a", 2, 16, 48000, box("wave", join({box("frma", {'m', 'p', '4', 'a'}), monoEsds})), 1),
       {1, 48000, false}},
      {"implicit SBR: an entry stating twice the core rate keeps it",
       stsd_sound("mp4a", 2, 16, 48000, implicitSbr),
       {2, 48000, false}},
      {"implicit SBR: otherwise the core rate",
       stsd_sound("mp4a", 2, 16, 32000, implicitSbr),
       {2, 24000, false}},
      {"compressed without a configuration: the entry's, for the decoder to decide",
       stsd_sound("samr", 2, 16, 8000, box("damr", zeros(9))),
       {2, 8000, true}},
      {"a configuration that does not parse leaves it to the decoder too",
       stsd_sound("mp4a", 2, 16, 44100, box("esds", {0, 0, 0, 0, 0x03})),
       {2, 44100, true}},
      {"a box overrunning the entry ends the walk",
       stsd_sound("ac-3", 2, 16, 48000, join({{0, 0, 0, 99, 'b', 't', 'r', 't'}, dac3})),
       {2, 48000, true}},
      {"uncompressed samples keep the entry's facts",
       stsd_sound("twos", 2, 8, 22050, dac3),
       {2, 22050, false}},
      {"companded samples keep the entry's facts", stsd_sound("ulaw", 1, 16, 8000), {1, 8000, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const Bytes content = stsd_content(c.stsd);
    const SoundTrackFacts facts = sound_track_facts(content, parse_sound_description(content));
    EXPECT_EQ(facts.channels, c.expected.channels);
    EXPECT_EQ(facts.sampleRate, c.expected.sampleRate);
    EXPECT_EQ(facts.decoderDecides, c.expected.decoderDecides);
  }
}

}  // namespace
}  // namespace velmo
