// What the pipeline learnt about each clip beyond the result document, so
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
#include "timeline/clip_placement.h"
#include "timeline/correlation_stage.h"
#include "timeline/pair_list.h"

namespace velmo {

struct ClipFacts {
  bool tooShort = false;            // under two seconds of analysis signal: never paired
  bool silent = false;              // every analysis sample is zero (or there are none)
  bool paired = false;              // correlated with at least one clip of another device
  float bestScore = 0.0f;           // best score of its pairs, accepted or not; 0 when none
  std::int64_t bestPartner = -1;    // clip index of the other clip of that pair, -1 when none
  std::uint32_t matches = 0;        // its pairs that scored minScore or more
  bool groupPlacedByClock = false;  // synced within a group that the camera clock put into its session
};

// pairs: the run's pair list; scored: a match for every correlated pair that
// gave a score, whatever its value (of equal scores, the lower partner wins);
// table: the placement the document gives.
std::vector<ClipFacts> clip_facts(const std::vector<PairTask>& pairs, const std::vector<PairMatch>& scored,
                                  const std::vector<ClipAudio>& audio, float minScore,
                                  const std::vector<ClipPlacement>& table);

}  // namespace velmo
