// Sound check: a join that one match made and the clip's other pairs
// contradict. A sound heard again elsewhere in the shoot (a song played
// twice, a phrase replayed) can match strongly and unambiguously at the
// wrong moment, and the joins, strongest first, take it before the pairs
// that place the clip right. Where the clip's place in its group is borne
// out by one other device's pairs only, while pairs with two other devices
// agree on another place seconds away, the first pairs joined the clip
// wrongly: they must not join it again. Independent devices do not meet at
// one wrong place by chance; one repeated sound makes one wrong match.
//
//   std::vector<ClipPair> refused = sound_contradicted_pairs(pairs, clips, table, tolerance, debug);
//   // join again without the refused pairs
#pragma once

#include <vector>

#include "timeline/clip_placement.h"
#include "timeline/clock_check.h"
#include "timeline/pair_candidates.h"
#include "timeline/sync_request.h"

namespace velmo {

// The unambiguous pairs that hold a clip of a group where it stands (their
// best peak within kHeldBy of it) when they are of one other device only and
// unambiguous pairs with two other devices agree within kHeldBy on another
// place, one where the clip overlaps no other clip of its device by more
// than overlapTolerance (a pair may come twice, once for each of its clips).
// With debug set, each such clip is written as one line on standard error.
std::vector<ClipPair> sound_contradicted_pairs(const std::vector<PairCandidates>& pairs,
                                               const std::vector<ClipInput>& clips,
                                               const std::vector<ClipPlacement>& table,
                                               double overlapTolerance, bool debug);

}  // namespace velmo
