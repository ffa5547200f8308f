// The channel count and sample rate that a compressed sound track's own
// codec configuration states, read from the boxes inside its sample entry:
//   esds  MPEG-4 elementary stream descriptor holding AAC's
//         AudioSpecificConfig (its channel configuration, or its program
//         config element when the configuration is 0)
//   dac3  AC-3: audio coding mode and LFE
//   dec3  E-AC-3: the first independent substream and its dependent ones
//   dOps  Opus: output channel count; Opus always decodes at 48 kHz
//   alac  ALAC's specific config
//   dfLa  FLAC's STREAMINFO block
// Writers fill a compressed sample entry's own channel field with a
// placeholder (2 for AAC and AC-3 in MP4 whatever the layout), and its
// 16.16 rate field cannot hold rates above 65535 Hz; the configuration says
// what a decoder delivers.
//
// It does not look into the coded stream: what only the stream reveals
// (AAC's implicit SBR and parametric stereo) is not seen here.
//
//   ByteCursor content(dac3.data(), dac3.size());
//   std::optional<CodedAudio> coded = parse_dac3(content);  // 5.1: 6 channels, 48000 Hz
#pragma once

#include <cstdint>
#include <optional>

#include "media/byte_cursor.h"
#include "media/movie_tables.h"

namespace velmo {

struct CodedAudio {
  std::int32_t channels = 0;  // as the decoder delivers them, LFE included
  double sampleRate = 0.0;    // Hz
  // AAC without explicit SBR signalling at a core rate of 24 kHz or less:
  // the stream may carry SBR, which doubles the rate the decoder delivers.
  bool rateMayDouble = false;
};

// Each parser takes a configuration box's content (after its 8-byte
// header) and gives nothing when the bytes do not hold the fields it needs
// or state a value the format reserves.
std::optional<CodedAudio> parse_audio_specific_config(ByteCursor config);  // the bytes of its descriptor
std::optional<CodedAudio> parse_esds(ByteCursor content);
std::optional<CodedAudio> parse_dac3(ByteCursor content);
std::optional<CodedAudio> parse_dec3(ByteCursor content);
std::optional<CodedAudio> parse_dops(ByteCursor content);
std::optional<CodedAudio> parse_alac(ByteCursor content);
std::optional<CodedAudio> parse_dfla(ByteCursor content);

// A sound track's channels and rate from its stsd content (the whole first
// entry, or as much of it as was read) and that entry's own fields:
// - the codec configuration's, the first of the boxes above among the
//   entry's children or inside its QuickTime "wave" box;
// - else the entry's own, for uncompressed and companded samples;
// - else the entry's own as well, but only the decoder knows what the track
//   holds: decoderDecides.
struct SoundTrackFacts {
  std::int32_t channels = 0;
  double sampleRate = 0.0;  // Hz
  bool decoderDecides = false;
};
SoundTrackFacts sound_track_facts(const Bytes& stsd, const SoundDescription& entry);

}  // namespace velmo
