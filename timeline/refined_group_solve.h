// Refined group solve: each group of clips joined by audio is solved as a
// whole, by weighted least squares over every pair whose peak agrees with
// where the joins put its clips: first one clock rate per clip, its
// device's, from every group's pairs long enough to show their drift, then
// where each clip's first sample lies. A rate is kept only where it is
// there: clear of its own uncertainty and moving the clip by a tenth of a
// millisecond over its length; every other clip keeps the group's clock
// (drift 0). In a group without drift, the solve moves a clip by more than
// a tenth of a millisecond from where the joins put it only where pairs
// with two other devices hold it there within a millisecond.
//
//   PairDrifts drifts(audio, worker_count());
//   solve_groups(pairs, clips, audio, drifts, table, facts, debug);
#pragma once

#include <vector>

#include "media/clip_audio.h"
#include "timeline/clip_placement.h"
#include "timeline/pair_candidates.h"
#include "timeline/pair_drifts.h"
#include "timeline/sync_request.h"

namespace velmo {

// Solves every group of two or more clips; keeps each group's
// representative where it is; writes offsets, residuals and drifts. A
// group whose pairs, as placed, do not tie every clip keeps its places.
void solve_groups(const std::vector<PairCandidates>& pairs, const std::vector<ClipInput>& clips,
                  const std::vector<ClipAudio>& audio, PairDrifts& drifts, std::vector<ClipPlacement>& table,
                  std::vector<ClipRefinement>& facts, bool debug);

// Measures the drift of every pair of each group of two or more clips, at
// the peak nearest where the table puts its clips; solve_groups measures
// only pairs not measured before.
void measure_group_drifts(const std::vector<PairCandidates>& pairs, const std::vector<ClipAudio>& audio,
                          const std::vector<ClipPlacement>& table, PairDrifts& drifts);

}  // namespace velmo
