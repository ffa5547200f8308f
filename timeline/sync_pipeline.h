// The sync pipeline driver: one request from its clip list to the result
// document. Reading, correlation, joins, placement and the document run
// strictly one after another; only reading and correlation use threads.
#pragma once

#include <string>
#include <vector>

#include "engine/sync_request.h"

namespace velmo {

// Runs the whole sync and returns the result document (one line, no line
// end). A failed run ends the process through fatal_error and does not return.
std::string run_sync(const std::vector<ClipInput>& clips, const SyncOptions& options);

}  // namespace velmo
