// Refined placement: joins, group solving and placement for the refined mode.
// Each correlated pair brings its few best separated peaks. A pair whose
// next peak is nearly as high as its best (a loop, a repeated sound) never
// decides alone; a cluster of peaks a few milliseconds apart (a far
// microphone's reflections) is settled on the direct sound. Each group is
// then solved as a whole by weighted least squares over every pair whose lag
// agrees: one clock rate per clip from the pairs long enough to show their
// drift, then where each clip's first sample lies; and groups that only camera clocks placed are searched by
// audio in a narrow window around the clock's offset.
//
//   std::vector<ClipRefinement> facts;
//   std::int32_t sessions = place_refined(clips, audio, options, peaks, table, facts, worker_count(), debug);
#pragma once

#include <cstdint>
#include <vector>

#include "correlation/peak_candidates.h"
#include "media/clip_audio.h"
#include "timeline/clip_placement.h"
#include "timeline/sync_request.h"

namespace velmo {

// Fills the placement table as join_clips and place_clips do, with offsets
// at the clips' first samples, and facts with each clip's group number,
// residual and drift against its group's representative; workers threads
// measure the pairs' drifts. pairs may come in any order.
std::int32_t place_refined(const std::vector<ClipInput>& clips, const std::vector<ClipAudio>& audio,
                           const SyncOptions& options, std::vector<PairPeaks> pairs,
                           std::vector<ClipPlacement>& table, std::vector<ClipRefinement>& facts, int workers,
                           bool debug);

}  // namespace velmo
