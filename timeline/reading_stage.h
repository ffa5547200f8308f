// The reading stage: every clip's audio read by one thread per storage
// volume, all volumes at once, each volume's clips one after another. Each
// clip is announced with a PROGRESS line numbered across all reading threads;
// a failed read leaves its entry empty, keeps the run's first failure message
// and goes on, so that every clip is read before the run reports the failure.
// It does not decide what a failure means for the run: the driver does.
//
//   ReadingOutcome read = read_all_clips(clips);
//   if (!read.firstError.empty()) fatal_error(read.firstError);
#pragma once

#include <string>
#include <vector>

#include "media/clip_audio.h"
#include "timeline/sync_request.h"

namespace velmo {

struct ReadingOutcome {
  std::vector<ClipAudio> audio;  // one entry per clip; empty where the read failed
  std::string firstError;        // message of the first failed read, or empty
};

// Starts one reading thread per volume in key order, then joins them all;
// returns only when every clip has been tried.
ReadingOutcome read_all_clips(const std::vector<ClipInput>& clips);

// The part of a path after its last slash or backslash (the whole path when
// it has neither), as shown in the reading progress line.
std::string file_name_of(const std::string& path);

}  // namespace velmo
