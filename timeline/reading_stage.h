// The reading stage: every clip's audio read by one thread per storage
// volume, all volumes at once, each volume's clips one after another.
//
//   ReadingOutcome read = read_all_clips(clips);
//   if (!read.firstError.empty()) fatal_error(read.firstError);
#pragma once

#include <string>
#include <vector>

#include "engine/sync_request.h"
#include "media/clip_audio.h"

namespace velmo {

struct ReadingOutcome {
  std::vector<ClipAudio> audio;  // one entry per clip; empty where the read failed
  std::string firstError;        // message of the first failed read, or empty
};

// Starts one reading thread per volume in key order, then joins them all;
// returns only when every clip has been tried.
ReadingOutcome read_all_clips(const std::vector<ClipInput>& clips);

}  // namespace velmo
