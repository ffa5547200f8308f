// The container route's direct read: the samples of a movie's plain-PCM
// sound track, chunk by chunk from the clip's bytes into the analysis signal.
//
// A short read, or a chunk that cannot hold one frame or lies beyond the end
// of the file, makes the whole read fail, so that the caller can hand the
// file to the decoder instead.
//
//   if (auto signal = read_pcm_track(source, movie.pcmTrack)) clip.signal = std::move(*signal);
#pragma once

#include <optional>
#include <vector>

#include "media/movie_boxes.h"

namespace velmo {

// The analysis signal of the track, or nothing when the direct read fails.
std::optional<std::vector<float>> read_pcm_track(ByteSource& source, const PcmTrack& track);

}  // namespace velmo
