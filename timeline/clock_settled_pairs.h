// Clock-settled pairs: a pair whose best peak and a distant rival score
// alike (a sound played again minutes later) is ambiguous on sound alone,
// but the two devices' clocks, wrong by a second or two as they often are,
// still tell minutes apart. Where the clocks read the pair's best and put
// every rival far off, the pair decides as an unambiguous one does. Clocks
// wrong by more than that settle nothing: the best then lies off them too.
//
//   std::vector<PairCandidates> pairs = pair_candidates(peaks, minScore);
//   settle_by_clocks(audio, pairs);
#pragma once

#include <vector>

#include "media/clip_audio.h"
#include "timeline/pair_candidates.h"

namespace velmo {

// Clocks read whole seconds, so two devices' readings of one offset differ
// from it by a second or so; the best must lie within kClockRead of them.
// Every rival must lie kClockRivalClear or further from them, so that a
// clock wrong by a loop's period or two cannot choose between its repeats.
inline constexpr double kClockRead = 2.5;
inline constexpr double kClockRivalClear = 10.0;

// Drops the rivals of each ambiguous pair between two clocked clips whose
// clocks settle it as above.
void settle_by_clocks(const std::vector<ClipAudio>& audio, std::vector<PairCandidates>& pairs);

}  // namespace velmo
