// The WAVE route of the clip reader: RIFF and RF64 WAVE files holding plain
// integer PCM (8 to 32 bits) or 32-bit float, including the extensible
// format, read straight from the file into the analysis signal.
//
// Everything else (A-law, 12-bit, 64-bit float, a data chunk before its
// format chunk, files that are not WAVE) is "not mine" and goes on to the
// next route. Reads are bounded to a few MiB whatever the channel count.
//
//   if (read_wave_clip(path, clip)) return;  // clip.signal, duration, media
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/pcm_conversion.h"
#include "media/clip_audio.h"

namespace velmo {

// Where a readable WAVE file keeps its samples.
struct WaveLayout {
  PcmFormat format;
  std::uint64_t dataStart = 0;   // file offset of the first sample byte
  std::uint64_t dataLength = 0;  // sample bytes, never past the end of the file
};

// The layout when the file is a WAVE file this route reads, else nothing.
std::optional<WaveLayout> probe_wave(const std::string& path);

// False when the route does not apply (clip untouched). Otherwise fills the
// signal, duration and audio facts; throws ClipReadError when the file cannot
// be reopened for its data or the seek to the data fails.
bool read_wave_clip(const std::string& path, ClipAudio& clip);

}  // namespace velmo
