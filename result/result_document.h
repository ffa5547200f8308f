// The result document: one JSON line giving every clip, in request order,
// its place on the timeline, status, score, media facts and loudness curve
// (and in the refined mode its group, residual in ms and drift in ppm),
// followed by the totals and the run time. Written byte for byte with our
// own writers (no spaces, fixed key order) because the panel reads it as it
// stands.
//
//   write_stdout_line(result_document(run_sync(request.clips, request.options)));
#pragma once

#include <string>

#include "result/sync_result.h"

namespace velmo {

// The document without a line end.
std::string result_document(const SyncResult& result);

}  // namespace velmo
