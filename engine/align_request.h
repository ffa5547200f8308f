// The sync request behind `velmo align`, as the text written to
// request.json. The run takes its clips and options by reading that same
// text back, so the file repeats the run exactly with `velmo sync --stdin`.
//
//   const std::string text = align_request_text(clips, 15.0, true);
//   const SyncRequest request = align_request_from(text);
#pragma once

#include <string>
#include <vector>

#include "timeline/sync_request.h"

namespace velmo {

// One clip per line, then the options minScore and refine.
std::string align_request_text(const std::vector<ClipInput>& clips, double minScore, bool refine);

// The request the text holds, read as `velmo sync --stdin` reads it.
SyncRequest align_request_from(const std::string& text);

}  // namespace velmo
