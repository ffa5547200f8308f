#include "media/mp3_gapless.h"

#include <algorithm>
#include <cstring>

#include "media/byte_cursor.h"

namespace velmo {
namespace {

constexpr std::size_t kId3v2HeaderBytes = 10;
// Bytes read from the end of the ID3v2 tags on: the first frame's header
// and its Info fields fit in a few hundred, the rest allows for zero bytes
// some writers leave between the tags and the first frame (tuning constant).
constexpr std::size_t kHeadBytes = 4096;

struct FrameHeader {
  std::uint32_t sampleRate = 0;
  std::uint32_t samplesPerFrame = 0;
  std::size_t sideInfoBytes = 0;  // where the Info fields start, after the header
};

// MPEG audio frame header (32 bits): sync, version, layer, protection,
// bit-rate index, sample-rate index, padding, private, channel mode, ...
// Layer III only: the Info frame and its delay are written for it.
std::optional<FrameHeader> parse_frame_header(std::uint32_t h) {
  if ((h >> 21) != 0x7FF) return std::nullopt;
  const std::uint32_t version = (h >> 19) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
  const std::uint32_t layer = (h >> 17) & 3;    // 1: layer III
  const std::uint32_t bitrateIndex = (h >> 12) & 15;
  const std::uint32_t rateIndex = (h >> 10) & 3;
  const bool mono = ((h >> 6) & 3) == 3;
  if (version == 1 || layer != 1 || bitrateIndex == 15 || rateIndex == 3) return std::nullopt;
  static constexpr std::uint32_t kMpeg1Rates[3] = {44100, 48000, 32000};
  FrameHeader frame;
  const bool mpeg1 = version == 3;
  frame.sampleRate = kMpeg1Rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  frame.samplesPerFrame = mpeg1 ? 1152 : 576;
  // Layer III side information: its size depends on version and channels;
  // the Info fields follow it whether or not the frame carries a CRC.
  frame.sideInfoBytes = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  return frame;
}

// Info/Xing fields: tag, flags, then the frame count (flag 1), byte count
// (flag 2), table of contents (flag 4) and quality (flag 8), each present
// only when its flag is set. Leaves the cursor on the encoder extension.
std::optional<std::uint32_t> parse_info_fields(ByteCursor& c) {
  if (!c.has(4)) return std::nullopt;
  if (std::memcmp(c.here(), "Info", 4) != 0 && std::memcmp(c.here(), "Xing", 4) != 0) {
    return std::nullopt;
  }
  std::uint32_t flags = 0, frames = 0;
  if (!c.skip(4) || !c.be32(flags)) return std::nullopt;
  // Without a frame count the clip's length is unknown.
  if (!(flags & 1) || !c.be32(frames)) return std::nullopt;
  const std::size_t rest = (flags & 2 ? 4u : 0u) + (flags & 4 ? 100u : 0u) + (flags & 8 ? 4u : 0u);
  if (!c.skip(rest)) return std::nullopt;
  return frames;
}

// Encoder extension after the Info fields (36 bytes): a 9-byte encoder
// name, revision and method, low-pass, peak, two gains, flags, bit rate,
// then delay and padding as two 12-bit counts in 3 bytes. Only writers
// known to fill delay and padding are trusted; others leave them zero or
// use the bytes for something else.
bool parse_encoder_extension(ByteCursor& c, Mp3Gapless& facts) {
  if (!c.has(9)) return false;
  static constexpr const char* kWriters[] = {"LAME", "Lavf", "Lavc"};
  const bool known = std::any_of(std::begin(kWriters), std::end(kWriters),
                                 [&](const char* w) { return std::memcmp(c.here(), w, 4) == 0; });
  std::uint32_t delayAndPadding = 0;
  if (!known || !c.skip(9 + 12) || !c.be24(delayAndPadding)) return false;
  facts.encoderDelay = delayAndPadding >> 12;
  facts.padding = delayAndPadding & 0xFFF;
  return true;
}

}  // namespace

std::optional<std::uint64_t> id3v2_tag_length(const unsigned char* header, std::size_t size) {
  if (size < kId3v2HeaderBytes || std::memcmp(header, "ID3", 3) != 0) return std::nullopt;
  if (header[3] == 0xFF || header[4] == 0xFF) return std::nullopt;
  // The body size is "synchsafe": four 7-bit digits, high bits clear.
  std::uint64_t body = 0;
  for (int i = 6; i < 10; ++i) {
    if (header[i] & 0x80) return std::nullopt;
    body = (body << 7) | header[i];
  }
  const bool footer = (header[5] & 0x10) != 0;
  return kId3v2HeaderBytes + body + (footer ? kId3v2HeaderBytes : 0);
}

std::optional<Mp3Gapless> parse_mp3_gapless(const unsigned char* data, std::size_t size) {
  ByteCursor c(data, size);
  while (std::optional<std::uint64_t> tag = id3v2_tag_length(c.here(), c.remaining())) {
    if (*tag > c.remaining() || !c.skip(static_cast<std::size_t>(*tag))) return std::nullopt;
  }
  while (c.has(1) && *c.here() == 0) c.skip(1);

  std::uint32_t h = 0;
  if (!c.be32(h)) return std::nullopt;
  const std::optional<FrameHeader> header = parse_frame_header(h);
  if (!header || !c.skip(header->sideInfoBytes)) return std::nullopt;
  const std::optional<std::uint32_t> frames = parse_info_fields(c);
  if (!frames) return std::nullopt;

  Mp3Gapless facts;
  facts.sampleRate = header->sampleRate;
  facts.samplesPerFrame = header->samplesPerFrame;
  facts.frames = *frames;
  if (!parse_encoder_extension(c, facts)) return std::nullopt;
  // Delay and padding that leave no sample of the clip do not describe it.
  if (std::uint64_t{facts.encoderDelay} + facts.padding >= facts.all_samples()) return std::nullopt;
  return facts;
}

std::optional<Mp3Gapless> read_mp3_gapless(ByteSource& source) {
  const std::uint64_t size = source.size();
  std::uint64_t at = 0;
  unsigned char head[kHeadBytes];
  // Tags can hold pictures of many megabytes: step over each one unread.
  for (;;) {
    if (size - at < kId3v2HeaderBytes || !source.read_exactly(at, head, kId3v2HeaderBytes))
      return std::nullopt;
    const std::optional<std::uint64_t> tag = id3v2_tag_length(head, kId3v2HeaderBytes);
    if (!tag) break;
    if (*tag > size - at) return std::nullopt;
    at += *tag;
  }
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kHeadBytes, size - at));
  if (!source.read_exactly(at, head, want)) return std::nullopt;
  return parse_mp3_gapless(head, want);
}

}  // namespace velmo
