// The joins: pairwise matches, best first, merge clips into groups whose
// relative starts are known. Two rules refuse a match: a weak join between
// two established groups (its score falls below joinRatio times the smaller
// of the groups' median join scores), and a join that would make two clips
// of one device overlap by more than overlapTolerance.
//
// Reads duration from the placement table and writes group, offset and
// bestScore; status, sessions and the timeline are the placement's job.
//
//   join_clips(matches, clips, options, table, debugFlag);
#pragma once

#include <vector>

#include "timeline/correlation_stage.h"
#include "timeline/sync_request.h"
#include "timeline/clip_placement.h"

namespace velmo {

// Sorts matches in place (best score first, equal scores by clip indices)
// and joins them. With
// debug set, every decision is written as one line on standard error.
// With joined given, each match that joined two groups is appended to it.
void join_clips(std::vector<PairMatch>& matches, const std::vector<ClipInput>& clips,
                const SyncOptions& options, std::vector<ClipPlacement>& table, bool debug,
                std::vector<PairMatch>* joined = nullptr);

}  // namespace velmo
