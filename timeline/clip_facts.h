// What the pipeline learnt about each clip beyond its placement, so
// that a person can be told why a clip ended as it did: its best pair score
// whether or not it reached minScore, the clip that gave it, and whether it
// could take part in matching at all; how many of its pairs reached
// minScore; and whether its group was put into its session by camera clock.
//
//   std::vector<ClipFacts> facts = clip_facts(pairs, scored, audio, options.minScore, table);
//   if (!facts[c].paired) explain("no clip of another device to match");
#pragma once

#include <cstdint>
#include <vector>

#include "media/clip_audio.h"
#include "result/sync_result.h"
#include "timeline/clip_placement.h"
#include "timeline/correlation_stage.h"
#include "timeline/pair_list.h"

namespace velmo {

// pairs: the run's pair list; scored: a match for every correlated pair that
// gave a score, whatever its value (of equal scores, the lower partner wins);
// table: the placement the result gives.
std::vector<ClipFacts> clip_facts(const std::vector<PairTask>& pairs, const std::vector<PairMatch>& scored,
                                  const std::vector<ClipAudio>& audio, float minScore,
                                  const std::vector<ClipPlacement>& table);

}  // namespace velmo
