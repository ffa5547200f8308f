// The sync pipeline driver: one request from its clip list to its typed
// result. Reading, correlation, joins and placement run strictly one after
// another; only reading and correlation use threads. VELMO_DEBUG, when
// present in the environment, turns on the debug log of the joins and the
// placement. Reading the request from JSON and writing the result document
// to standard output are the front end's work.
//
// run_sync is the sync request's run: the first unreadable clip ends it.
// run_sync_keep_going is for a person's folders: unreadable clips are left
// out with their reasons, the others go through the same stages, and the
// result is the one run_sync gives for the clips that were read.
//
//   try { write_stdout_line(result_document(run_sync(request->clips, request->options))); }
//   catch (const SyncFailure& failure) { fatal_error(failure.message); }
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "result/sync_result.h"
#include "timeline/sync_request.h"

namespace velmo {

// Why a sync request's run gives no result: the text of its ERROR line.
struct SyncFailure {
  std::string message;
};

// Runs the whole sync. Throws SyncFailure when there are no clips, a clip
// cannot be read or its pairs would not fit in memory.
SyncResult run_sync(const std::vector<ClipInput>& clips, const SyncOptions& options);

struct LeftOutClip {
  std::size_t clip = 0;  // index in the given clip list
  std::string reason;    // why it cannot be used: "not found", "empty file (0 bytes)", ...
};

struct KeptGoingSync {
  std::vector<std::size_t> readClips;  // indices of the clips in the result, in list order
  std::vector<LeftOutClip> leftOut;    // in list order
  SyncResult result;                   // of the clips read; no clips when none could be read
};

// Reads every clip, leaves out those that cannot be used and syncs the rest.
// The clip list must not be empty.
KeptGoingSync run_sync_keep_going(const std::vector<ClipInput>& clips, const SyncOptions& options);

}  // namespace velmo
