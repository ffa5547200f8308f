// Agreement joins: two groups that no deciding pair joined (their pairs are
// weak, or ambiguous between a loop's periods) join when independent pairs
// between them agree on one shift within a millisecond, and on no other.
// Shifts a few milliseconds apart are one sound read at different
// reflections: they join at the strongest pair's, where that pair is not
// weak or every answering pair shows it too.
//
//   while (join_agreeing(pairs, clips, options, table, debug)) {
//   }
#pragma once

#include <vector>

#include "timeline/clip_placement.h"
#include "timeline/pair_candidates.h"
#include "timeline/sound_joins.h"
#include "timeline/sync_request.h"

namespace velmo {

// Seconds within which two measurements of one offset agree.
inline constexpr double kAgree = 0.001;

// Joins the first pair of groups (in group order) that agreeing pairs tie,
// unless clips of one device would overlap; raises the witnesses' best
// scores. Returns whether it joined; the join, with the witnesses that made
// it, is appended to made when given.
bool join_agreeing(const std::vector<PairCandidates>& pairs, const std::vector<ClipInput>& clips,
                   const SyncOptions& options, std::vector<ClipPlacement>& table, bool debug,
                   std::vector<SoundJoin>* made = nullptr);

}  // namespace velmo
