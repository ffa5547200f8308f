// The sync pipeline driver: one request from its clip list to the result
// document. Reading, correlation, joins, placement and the document run
// strictly one after another; only reading and correlation use threads.
// VELMO_DEBUG, when present in the environment, turns on the debug log of
// the joins and the placement. Reading the request from JSON and writing
// the document to standard output are the front end's work.
//
//   const std::optional<SyncRequest> request = parse_sync_request(parsed, root);
//   write_stdout_line(run_sync(request->clips, request->options));
#pragma once

#include <string>
#include <vector>

#include "timeline/sync_request.h"

namespace velmo {

// Runs the whole sync and returns the result document (one line, no line
// end). A failed run ends the process through fatal_error and does not return.
std::string run_sync(const std::vector<ClipInput>& clips, const SyncOptions& options);

}  // namespace velmo
