// The sync pipeline driver: one request from its clip list to the result
// document. Reading, correlation, joins, placement and the document run
// strictly one after another; only reading and correlation use threads.
// VELMO_DEBUG, when present in the environment, turns on the debug log of
// the joins and the placement. Reading the request from JSON and writing
// the document to standard output are the front end's work.
//
// run_sync is the sync request's run: the first unreadable clip ends it.
// run_sync_keep_going is for a person's folders: unreadable clips are left
// out with their reasons, the others go through the same stages, and the
// document is the one run_sync gives for the clips that were read.
//
//   try { write_stdout_line(run_sync(request->clips, request->options)); }
//   catch (const SyncFailure& failure) { fatal_error(failure.message); }
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "timeline/clip_facts.h"
#include "timeline/sync_request.h"

namespace velmo {

// Why a sync request's run gives no document: the text of its ERROR line.
struct SyncFailure {
  std::string message;
};

// Runs the whole sync and returns the result document (one line, no line
// end). Throws SyncFailure when there are no clips, a clip cannot be read
// or its pairs would not fit in memory.
std::string run_sync(const std::vector<ClipInput>& clips, const SyncOptions& options);

struct LeftOutClip {
  std::size_t clip = 0;  // index in the given clip list
  std::string reason;    // why it cannot be used: "not found", "empty file (0 bytes)", ...
};

struct KeptGoingSync {
  std::vector<std::size_t> readClips;  // indices of the clips in the document, in list order
  std::vector<LeftOutClip> leftOut;    // in list order
  std::string document;                // empty when no clip could be read
  std::vector<ClipFacts> facts;        // one per clip of the document
};

// Reads every clip, leaves out those that cannot be used and syncs the rest.
// The clip list must not be empty.
KeptGoingSync run_sync_keep_going(const std::vector<ClipInput>& clips, const SyncOptions& options);

}  // namespace velmo
