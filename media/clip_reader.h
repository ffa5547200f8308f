// Reading one clip of the shoot into its analysis signal, duration, camera
// clock and media facts, by the first route that applies: a WAVE file read
// directly, a movie whose sound track is plain PCM read chunk by chunk, or
// else the platform's decoder. The file is opened once and each route reads
// the same open file (on Windows, Media Foundation opens it again by its
// path).
//
// Calls share nothing, so clips are read on several threads at once. Every
// file handle is closed on every path; a failed read gives no partial result.
//
//   try { audio[i] = read_clip(clip.path); }
//   catch (const ClipReadError& error) { record(error.message); }
#pragma once

#include <string>

#include "media/clip_audio.h"

namespace velmo {

// path: the request's UTF-8 text. Throws ClipReadError with the user's message.
ClipAudio read_clip(const std::string& path);

}  // namespace velmo
