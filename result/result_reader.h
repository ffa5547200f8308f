// A result document read back from its file, with the request it answers:
// what `velmo export` is given. Every clip entry must hold its id, path,
// device, status, session, start, duration, hasVideo and media facts; drift
// and residual are taken when present. The request must list the same
// clips (id, path, device, in order). What only the run knows (the facts
// behind the explanations) stays empty, and what the timelines do not use
// (scores, envelopes, totals) is not read.
//
//   SyncResult result;
//   std::string why;
//   if (!read_result_document(resultText, requestText, result, why)) fail(why);
#pragma once

#include <string>

#include "result/sync_result.h"

namespace velmo {

// False with a reason when either text is not a JSON object, a clip entry
// lacks what the timelines need or holds what none can, or the two do not
// describe the same clips.
bool read_result_document(const std::string& document, const std::string& request, SyncResult& out,
                          std::string& error);

}  // namespace velmo
