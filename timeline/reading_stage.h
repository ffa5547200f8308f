// The reading stage: every clip's audio read by its reading group's threads,
// all groups at once; a group with one reader reads its clips one after
// another. Each clip is announced with a PROGRESS line numbered across all
// reading threads, a group's clips in request order.
//
// Two ways with failures. For the sync request, a failed read leaves its
// entry empty, keeps the run's first failure message and goes on, so that
// every clip is read before the run reports the failure. For a person's
// folder of files, every clip that cannot be used gets its own reason (not
// found, permission denied, a folder, empty, not audio or video, no audio
// track, the decoder's reason) and the others are read as usual. The stage
// does not decide what a failure means for the run: the driver does.
//
//   const ReadingGroups groups = plan_reading(clips, worker_count(), probe_storage);
//   ReadingOutcome read = read_all_clips(clips, groups, ReadFailures::firstEndsRun);
//   if (!read.firstError.empty()) throw SyncFailure{read.firstError};
#pragma once

#include <string>
#include <vector>

#include "media/clip_audio.h"
#include "timeline/reading_groups.h"
#include "timeline/sync_request.h"

namespace velmo {

enum class ReadFailures {
  firstEndsRun,  // keep the first failure's message for the driver to end the run with
  perClip,       // check each file first and keep a reason per clip
};

struct ReadingOutcome {
  std::vector<ClipAudio> audio;      // one entry per clip; empty where the read failed
  std::string firstError;            // firstEndsRun: message of the first failed read, or empty
  std::vector<std::string> leftOut;  // perClip: one per clip, why it cannot be used, empty when read
};

// Starts every group's readers, groups in key order, then joins them all;
// returns only when every clip has been tried. Of several failed reads,
// firstError is that of the earliest clip in the request.
ReadingOutcome read_all_clips(const std::vector<ClipInput>& clips, const ReadingGroups& groups,
                              ReadFailures failures);

// Why the file at path cannot be a clip, from its status and one open
// (empty when it looks readable).
std::string file_state_reason(const std::string& path);

// The part of a path after its last slash or backslash (the whole path when
// it has neither), as shown in the reading progress line.
std::string file_name_of(const std::string& path);

}  // namespace velmo
