// The result document: one JSON line giving every clip, in request order,
// its place on the timeline, status, best score, media facts and loudness
// curve, followed by the totals and the run time. Written byte for byte with
// our own writers (no spaces, fixed key order) because the panel reads it as
// it stands. It writes what the placement decided and decides nothing.
//
//   std::string line = build_result_document(clips, audio, table, sessions, startNs);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "timeline/sync_request.h"
#include "media/clip_audio.h"
#include "timeline/clip_placement.h"

namespace velmo {

// The document without a line end. startNs is the run's start on the
// monotonic clock (monotonic_nanoseconds); "seconds" counts from it to the
// moment the clip entries are complete. With refinement (the refined mode),
// each entry ends with the clip's "group", "residual" (ms) and "drift" (ppm).
std::string build_result_document(const std::vector<ClipInput>& clips, const std::vector<ClipAudio>& audio,
                                  const std::vector<ClipPlacement>& table, std::int32_t sessionCount,
                                  std::int64_t startNs,
                                  const std::vector<ClipRefinement>* refinement = nullptr);

}  // namespace velmo
