// The MP3 gapless facts from hand-built Info frames: which frame headers and
// fields are taken, where each kind of frame keeps its Info fields, and
// that bytes cut short anywhere give nothing rather than a guess.
#include "media/mp3_gapless.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "support/media_file_builder.h"

namespace velmo {
namespace {

using test::Bytes;
using test::join;
using test::put_be;
using test::zeros;

// Frame headers: sync, version, layer III, no CRC, 128 kbps, rate, mode.
constexpr std::uint32_t kMpeg1Stereo44k = 0xFFFB9000;
constexpr std::uint32_t kMpeg1Mono48k = 0xFFFB94C0;
constexpr std::uint32_t kMpeg2Mono22k = 0xFFF380C0;
constexpr std::uint32_t kMpeg25Stereo8k = 0xFFE38800;  // MPEG-2.5, rate index 2
constexpr std::uint32_t kMpeg1LayerII = 0xFFFD9000;

struct Frame {
  std::uint32_t header = kMpeg1Stereo44k;
  std::size_t sideInfo = 32;  // bytes of side information for that header
  const char* tag = "Info";
  std::uint32_t flags = 0xF;  // frames, bytes, table of contents, quality
  std::uint32_t frames = 78;
  const char* encoder = "LAME3.100";
  std::uint32_t delay = 576;
  std::uint32_t padding = 1080;
};

// Header, zeroed side information, Info fields, the encoder extension, and
// the rest of the frame as zeros.
Bytes info_frame(const Frame& f) {
  Bytes b;
  put_be(b, f.header, 4);
  b.resize(b.size() + f.sideInfo);
  b.insert(b.end(), f.tag, f.tag + 4);
  put_be(b, f.flags, 4);
  if (f.flags & 1) put_be(b, f.frames, 4);
  if (f.flags & 2) put_be(b, 33017, 4);       // bytes
  if (f.flags & 4) b.resize(b.size() + 100);  // table of contents
  if (f.flags & 8) put_be(b, 0, 4);           // quality
  Bytes name(9, ' ');
  std::memcpy(name.data(), f.encoder, std::min<std::size_t>(9, std::strlen(f.encoder)));
  b.insert(b.end(), name.begin(), name.end());
  b.resize(b.size() + 12);  // revision .. bit rate
  put_be(b, (f.delay << 12) | f.padding, 3);
  b.resize(b.size() + 12);  // misc .. tag CRC
  b.resize(417, 0);         // rest of a 128 kbps frame
  return b;
}

// ID3v2: "ID3", version 4.0, flags, synchsafe body size, body of zeros.
Bytes id3v2(std::uint32_t body, std::uint8_t flags = 0) {
  Bytes b = {'I', 'D', '3', 4, 0, flags};
  for (int shift = 21; shift >= 0; shift -= 7)
    b.push_back(static_cast<unsigned char>((body >> shift) & 0x7F));
  b.resize(b.size() + body + (flags & 0x10 ? 10 : 0));
  return b;
}

std::optional<Mp3Gapless> parse(const Bytes& bytes) { return parse_mp3_gapless(bytes.data(), bytes.size()); }

struct Case {
  const char* rule;
  Bytes bytes;
  std::uint32_t rate = 0;  // 0: no facts
  std::uint32_t samplesPerFrame = 0;
};

TEST(Mp3Gapless, ReadsTheInfoFrameBehindTagsAndRefusesWhatIsNotOne) {
  const auto frame = [](auto edit) {
    Frame f;
    edit(f);
    return info_frame(f);
  };
  const std::vector<Case> cases = {
      {"plain Info frame at offset 0", info_frame({}), 44100, 1152},
      {"behind an ID3v2 tag", join({id3v2(35), info_frame({})}), 44100, 1152},
      {"behind two tags, one with a footer", join({id3v2(3, 0x10), id3v2(200), info_frame({})}), 44100, 1152},
      {"zero bytes between tag and frame", join({id3v2(35), zeros(300), info_frame({})}), 44100, 1152},
      {"Xing tag, mono MPEG-1 side information",
       frame([](Frame& f) { f.header = kMpeg1Mono48k, f.sideInfo = 17, f.tag = "Xing"; }), 48000, 1152},
      {"MPEG-2 mono", frame([](Frame& f) { f.header = kMpeg2Mono22k, f.sideInfo = 9; }), 22050, 576},
      {"MPEG-2.5 stereo", frame([](Frame& f) { f.header = kMpeg25Stereo8k, f.sideInfo = 17; }), 8000, 576},
      {"only the frame count flag", frame([](Frame& f) { f.flags = 1; }), 44100, 1152},
      {"written by FFmpeg's muxer", frame([](Frame& f) { f.encoder = "Lavc59.37"; }), 44100, 1152},
      {"layer II is not read", frame([](Frame& f) { f.header = kMpeg1LayerII; }), 0, 0},
      {"a reserved version", frame([](Frame& f) { f.header = 0xFFEB9000; }), 0, 0},
      {"a reserved sample rate", frame([](Frame& f) { f.header = 0xFFFB9C00; }), 0, 0},
      {"a bad bit rate", frame([](Frame& f) { f.header = 0xFFFBF000; }), 0, 0},
      {"no sync", frame([](Frame& f) { f.header = 0xFFDB9000; }), 0, 0},
      {"Info fields where mono side information ends, in a stereo frame",
       frame([](Frame& f) { f.sideInfo = 17; }), 0, 0},
      {"an audio frame, no Info tag", frame([](Frame& f) { f.tag = "\x12\x34\x56\x78"; }), 0, 0},
      {"no frame count", frame([](Frame& f) { f.flags = 0xE; }), 0, 0},
      {"an encoder that does not fill delay and padding", frame([](Frame& f) { f.encoder = "GOGO"; }), 0, 0},
      {"delay and padding fill every frame",
       frame([](Frame& f) { f.frames = 1, f.delay = 576, f.padding = 576; }), 0, 0},
      {"no frames", frame([](Frame& f) { f.frames = 0, f.delay = 0, f.padding = 0; }), 0, 0},
      {"a tag longer than the bytes",
       [] {
         Bytes b = join({id3v2(35), info_frame({})});
         b[8] = 5000 >> 7, b[9] = 5000 & 0x7F;
         return b;
       }(),
       0, 0},
      {"a tag size that is not synchsafe",
       [] {
         Bytes b = join({id3v2(35), info_frame({})});
         b[9] |= 0x80;
         return b;
       }(),
       0, 0},
      {"junk before the frame", join({Bytes{0x01}, info_frame({})}), 0, 0},
      {"nothing", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const std::optional<Mp3Gapless> facts = parse(c.bytes);
    if (c.rate == 0) {
      EXPECT_FALSE(facts.has_value());
      continue;
    }
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->sampleRate, c.rate);
    EXPECT_EQ(facts->samplesPerFrame, c.samplesPerFrame);
    EXPECT_EQ(facts->frames, 78u);
    EXPECT_EQ(facts->encoderDelay, 576u);
    EXPECT_EQ(facts->padding, 1080u);
  }
}

TEST(Mp3Gapless, CountsTheClipsOwnSamples) {
  Frame f;
  f.frames = 78;
  f.delay = 576;
  f.padding = 1080;
  const std::optional<Mp3Gapless> facts = parse(info_frame(f));
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->all_samples(), 78u * 1152u);
  EXPECT_EQ(facts->real_samples(), 78u * 1152u - 576u - 1080u);  // 88,200: 2 s at 44.1 kHz
  // The largest counts the fields can hold do not wrap.
  f.frames = 0xFFFFFFFF;
  f.delay = 0xFFF;
  f.padding = 0xFFF;
  const std::optional<Mp3Gapless> large = parse(info_frame(f));
  ASSERT_TRUE(large.has_value());
  EXPECT_EQ(large->real_samples(), 0xFFFFFFFFull * 1152u - 2u * 0xFFFu);
}

// Every prefix too short to hold the delay and padding gives nothing; from
// there on the facts are found.
TEST(Mp3Gapless, BytesCutShortGiveNothing) {
  const Bytes whole = join({id3v2(20, 0x10), info_frame({})});
  const std::size_t needed = 40 + 4 + 32 + 120 + 24;  // tag, header, side info, Info, extension to padding
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    const std::optional<Mp3Gapless> facts = parse_mp3_gapless(whole.data(), size);
    ASSERT_EQ(facts.has_value(), size >= needed) << size << " bytes";
  }
}

}  // namespace
}  // namespace velmo
