// The WAVE route of the clip reader: RIFF and RF64 WAVE files holding plain
// integer PCM (8 to 32 bits) or 32-bit float, including the extensible
// format, read straight from the clip's bytes into the analysis signal.
//
// Everything else (A-law, 12-bit, 64-bit float, a data chunk before its
// format chunk, files that are not WAVE) is "not mine" and goes on to the
// next route. Reads are bounded to a few MiB whatever the channel count.
//
//   if (read_wave_clip(source, clip)) return;  // clip.signal, duration, media
#pragma once

#include <cstdint>
#include <optional>

#include "media/byte_source.h"
#include "media/clip_audio.h"
#include "media/pcm_conversion.h"

namespace velmo {

// Where a readable WAVE file keeps its samples.
struct WaveLayout {
  PcmFormat format;
  std::uint64_t dataStart = 0;   // file offset of the first sample byte
  std::uint64_t dataLength = 0;  // sample bytes, never past the end of the file
};

// The layout when the bytes are a WAVE file this route reads, else nothing.
std::optional<WaveLayout> probe_wave(ByteSource& source);

// False when the route does not apply (clip untouched). Otherwise fills the
// signal, duration and audio facts; a read that fails part way ends the
// signal there.
bool read_wave_clip(ByteSource& source, ClipAudio& clip);

}  // namespace velmo
