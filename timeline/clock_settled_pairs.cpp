/*
 * Edits the pairs in place, clearing an ambiguous pair's rivals only when its best and its rivals
 * both pass their clock tests.
 */
#include "timeline/clock_settled_pairs.h"

#include <algorithm>
#include <cmath>

namespace velmo {

void settle_by_clocks(const std::vector<ClipAudio>& audio, std::vector<PairCandidates>& pairs) {
  for (PairCandidates& p : pairs) {
    if (!p.ambiguous() || !audio[p.first].hasClock || !audio[p.second].hasClock) continue;
    // Second minus first, as offsets are: starts of 100 and 340 read 240, so a best of 241.8
    // passes, but a rival at 248 blocks settling.
    const double read = audio[p.second].clockStart - audio[p.first].clockStart;
    const bool rivalsClear = std::all_of(p.rivals.begin(), p.rivals.end(), [&](const CandidateOffset& r) {
      return std::fabs(r.offset - read) >= kClockRivalClear;
    });
    if (std::fabs(p.best.offset - read) <= kClockRead && rivalsClear) p.rivals.clear();
  }
}

}  // namespace velmo
