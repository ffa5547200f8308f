// MP4/QuickTime metadata read straight from the clip's boxes: the movie's
// duration and recording time, the first video track's frame rate and
// rotated frame size, the sound tracks' channels and rate (from the codec
// configuration of a compressed track, codec_config.h), and for the first
// plain-PCM sound track (twos, sowt, lpcm) where its sample chunks lie.
//
// It is not a demuxer: only moov/mvhd/trak/tkhd/mdia/mdhd/hdlr/minf/stbl and
// the stsd/stts/stsc/stsz/stco/co64 tables are read, everything else is
// skipped by its size. Damaged boxes only remove the facts that depend on
// them; no table is read or allocated beyond what the file holds.
//
//   MovieInfo movie = scan_movie(source);
//   if (movie.found && movie.hasPcmTrack) samples = read_pcm_track(source, movie.pcmTrack);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "media/byte_source.h"
#include "media/pcm_conversion.h"

namespace velmo {

// One box, with absolute file offsets.
struct Box {
  std::array<char, 4> type{};
  std::uint64_t offset = 0;        // of the size field
  std::uint64_t payloadStart = 0;  // offset + 8, or + 16 with a 64-bit size
  std::uint64_t end = 0;           // offset + size, cut to the parent's end
};

struct PcmTrack {
  PcmFormat format;
  std::vector<std::uint64_t> chunkOffsets;  // file offset of each chunk
  std::vector<std::uint64_t> chunkBytes;    // sample bytes in each chunk
};

struct MovieInfo {
  bool found = false;       // a top-level moov exists
  double duration = 0.0;    // seconds, from mvhd
  double clockStart = 0.0;  // seconds since 1970, 0 when none
  bool hasVideo = false;
  double fps = 0.0;        // first video track
  std::int32_t width = 0;  // first video track, quarter turn applied
  std::int32_t height = 0;
  std::int32_t audioChannels = 0;  // summed over all sound tracks
  double audioRate = 0.0;          // last sound track stating a rate
  std::int32_t soundTracks = 0;
  // The first sound track is compressed and its sample entry holds no codec
  // configuration read here: its channels and rate are the entry's fields,
  // which writers fill with placeholders, and only the decoder can tell.
  bool firstSoundFromDecoder = false;
  std::int32_t firstSoundChannels = 0;  // that track's share of audioChannels
  bool hasPcmTrack = false;
  PcmTrack pcmTrack;  // the first directly readable sound track
};

// The boxes lying one after another in [from, to), in file order; at most
// 100,001 of them. Stops at the first header that cannot be read or that
// states a size below its header length.
std::vector<Box> list_boxes(ByteSource& source, std::uint64_t from, std::uint64_t to);

// The first box of the type in [from, to).
std::optional<Box> find_box(ByteSource& source, std::uint64_t from, std::uint64_t to, const char (&type)[5]);

// Never fails: bytes that hold no top-level moov give found false.
MovieInfo scan_movie(ByteSource& source);

}  // namespace velmo
