// What the pipeline learnt about each clip beyond the result document, so
// that a person can be told why a clip ended as it did: its best pair score
// whether or not it reached minScore, the clip that gave it, and whether it
// could take part in matching at all.
//
//   std::vector<ClipFacts> facts = clip_facts(pairs, scored, audio);
//   if (!facts[c].paired) explain("no clip of another device to match");
#pragma once

#include <cstdint>
#include <vector>

#include "media/clip_audio.h"
#include "timeline/correlation_stage.h"
#include "timeline/pair_list.h"

namespace velmo {

struct ClipFacts {
  bool tooShort = false;          // under two seconds of analysis signal: never paired
  bool silent = false;            // every analysis sample is zero (or there are none)
  bool paired = false;            // correlated with at least one clip of another device
  float bestScore = 0.0f;         // best score of its pairs, accepted or not; 0 when none
  std::int64_t bestPartner = -1;  // clip index of the other clip of that pair, -1 when none
};

// pairs: the run's pair list; scored: a match for every correlated pair that
// gave a score, whatever its value (of equal scores, the lower partner wins).
std::vector<ClipFacts> clip_facts(const std::vector<PairTask>& pairs, const std::vector<PairMatch>& scored,
                                  const std::vector<ClipAudio>& audio);

}  // namespace velmo
