// The gapless facts of an MP3 file: how many samples the encoder put in
// front of the clip's own audio (its delay) and after it (padding), and how
// many audio frames the file holds, as the encoder recorded them in the
// Info (or Xing) frame and its encoder extension at the start of the file.
//
// Reads: ID3v2 tags at the start (skipped), the first MPEG audio frame
// header (layer III only, the layer those tags are written for), the
// Info/Xing frame's fields and the extension's 12-bit delay and padding.
// Does not read: VBRI frames, ID3v1 or APE tags at the end, anything past
// the first frame; a file without the extension has no gapless facts.
//
//   if (std::optional<Mp3Gapless> facts = read_mp3_gapless(source))
//     std::uint64_t clipSamples = facts->real_samples();
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "media/byte_source.h"

namespace velmo {

struct Mp3Gapless {
  std::uint32_t sampleRate = 0;       // Hz, of the first frame
  std::uint32_t samplesPerFrame = 0;  // per channel: 1152, or 576 below 32 kHz
  std::uint32_t frames = 0;           // audio frames, the Info frame not counted
  std::uint32_t encoderDelay = 0;     // samples in front of the clip's audio
  std::uint32_t padding = 0;          // samples after it

  std::uint64_t all_samples() const { return static_cast<std::uint64_t>(frames) * samplesPerFrame; }
  // The clip's own samples per channel; the parser never returns facts in
  // which delay and padding fill every frame.
  std::uint64_t real_samples() const { return all_samples() - encoderDelay - padding; }
};

// Bytes of the ID3v2 tag (header, body and footer) whose header is the
// first ten of the given bytes, or nothing when they are not a tag header.
// header: borrowed for the call.
std::optional<std::uint64_t> id3v2_tag_length(const unsigned char* header, std::size_t size);

// The facts from the first bytes of a file (its whole head, or the bytes
// from the end of its ID3v2 tags on); nothing when they hold none. Any bytes
// are safe to pass.
std::optional<Mp3Gapless> parse_mp3_gapless(const unsigned char* data, std::size_t size);

// Reads the head of the clip, past its ID3v2 tags however long they are,
// and parses it. Nothing when the bytes cannot be read or hold no facts.
std::optional<Mp3Gapless> read_mp3_gapless(ByteSource& source);

}  // namespace velmo
