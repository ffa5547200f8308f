// The decoder route: files that the direct WAVE and movie readers do not
// take are decoded by the platform's media decoder (Media Foundation's
// source reader on Windows, FFmpeg's libraries elsewhere) into float samples
// at the stream's own rate and channel count, mixed to mono and reduced to
// the analysis signal as they arrive.
//
//   if (auto reason = decode_with_platform(path, file, clip))
//     throw ClipReadError{"Could not read audio from " + path + ": " + *reason};
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/byte_source.h"
#include "media/clip_audio.h"

namespace velmo {

// The channels and rate (Hz) of the samples the decoder delivered: those of
// its float output, 0 when the file has no audio stream.
struct DeliveredAudio {
  std::int32_t channels = 0;
  double sampleRate = 0.0;
};

// Fills clip.signal and clip.duration, and the media facts the container left
// at 0; on success also delivered, when given. Returns nothing on success, or
// the reason text of the failure (the clip is then to be discarded).
// bytes: the clip, already open. path: the request's UTF-8 text, whose name
// helps FFmpeg tell raw formats apart; Media Foundation opens the file by it
// again, as its source reader takes a URL.
std::optional<std::string> decode_with_platform(const std::string& path, ByteSource& bytes, ClipAudio& clip,
                                                DeliveredAudio* delivered = nullptr);

// The reason decode_with_platform gives for a file its decoder cannot open.
const char* platform_cannot_open_reason();

}  // namespace velmo
