// Refined placement: joins, group solving and placement for the refined
// mode. It starts from the default mode's answer and leaves it only on
// evidence from independent pairs:
//   - pairs that decide alone (neither ambiguous nor weak) join best first,
//     as the default mode's joins do (timeline/joins); a pair ambiguous
//     between peaks far apart decides where the devices' clocks read its
//     best and no rival (timeline/clock_settled_pairs);
//   - groups that only weak or ambiguous pairs tie join where independent
//     pairs agree on one shift (timeline/agreement_joins); a weak pair that
//     nothing confirms still places two clips that nothing else placed;
//   - a modest join that the devices' clocks contradict, where other groups
//     agree on them, is refused, and the joins run again (timeline/clock_check);
//   - a far microphone moves to its direct sound where its pairs with two
//     other devices show its reflections (timeline/echo_choice);
//   - each group is solved as a whole: clock rates where they are there,
//     then each clip's first sample (timeline/refined_group_solve);
//   - groups that only camera clocks placed are searched by audio near the
//     clock's offset, under the same rules (timeline/clock_window_search).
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
// residual and drift against its group's clock; workers threads measure the
// pairs' drifts. peaks may come in any order.
std::int32_t place_refined(const std::vector<ClipInput>& clips, const std::vector<ClipAudio>& audio,
                           const SyncOptions& options, std::vector<PairPeaks> peaks,
                           std::vector<ClipPlacement>& table, std::vector<ClipRefinement>& facts, int workers,
                           bool debug);

}  // namespace velmo
