// Parsers for the sample-table boxes of one movie track, working on box
// contents already read into memory (big-endian, offsets from the payload).
// Each checks the length it needs before it reads, so a short or damaged box
// yields "nothing" rather than a read past its content.
//
//   std::optional<std::vector<std::uint64_t>> offsets = parse_chunk_offsets(stco, 4);
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "media/pcm_conversion.h"

namespace velmo {

using Bytes = std::vector<unsigned char>;

// The first sample entry of a sound track's stsd.
struct SoundDescription {
  std::int32_t channels = 0;
  double sampleRate = 0.0;
  bool isPcm = false;  // twos, sowt or version-2 lpcm: format is meaningful
  PcmFormat format;
};
SoundDescription parse_sound_description(const Bytes& stsd);

// stts: the sum of the sample counts of the entries that lie whole inside
// the content, at most the stated entry count; nothing when shorter than 8.
std::optional<std::uint64_t> parse_sample_count(const Bytes& stts);

// stco (offsetBytes 4) or co64 (offsetBytes 8).
std::optional<std::vector<std::uint64_t>> parse_chunk_offsets(const Bytes& content, int offsetBytes);

// stsc expanded to one samples-per-chunk value for each of chunkCount chunks.
std::optional<std::vector<std::uint32_t>> parse_samples_per_chunk(const Bytes& stsc, std::size_t chunkCount);

// stsz applied to the samples per chunk: sample bytes in each chunk.
std::optional<std::vector<std::uint64_t>> parse_chunk_bytes(const Bytes& stsz,
                                                            const std::vector<std::uint32_t>& samplesPerChunk,
                                                            std::uint64_t frameBytes);

}  // namespace velmo
