// The sync's result from the pipeline's tables: each clip's request entry,
// placement, media facts, loudness curve (computed here from the analysis
// signal, which is not kept) and facts, in clip order. It states what the
// placement decided and decides nothing.
//
//   SyncResult result = build_result(clips, audio, table, sessions, facts, startNs);
#pragma once

#include <cstdint>
#include <vector>

#include "media/clip_audio.h"
#include "result/sync_result.h"
#include "timeline/clip_placement.h"
#include "timeline/sync_request.h"

namespace velmo {

// startNs is the run's start on the monotonic clock (monotonic_nanoseconds);
// seconds counts from it to the moment every clip is complete. With
// refinement (the refined mode) each clip also gets its group, residual and
// drift.
SyncResult build_result(const std::vector<ClipInput>& clips, const std::vector<ClipAudio>& audio,
                        const std::vector<ClipPlacement>& table, std::int32_t sessionCount,
                        const std::vector<ClipFacts>& facts, std::int64_t startNs,
                        const std::vector<ClipRefinement>* refinement = nullptr);

}  // namespace velmo
