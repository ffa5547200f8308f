// Clock window search: groups that only the devices' clocks placed into a
// session are looked for by audio against the session's clips, within a
// narrow window around where the clock put them. Such a join obeys every
// rule the pair joins obey: both clips last two seconds at least, are of
// different devices and overlap by two seconds, the join makes no clips of
// one device overlap, a window with a second match away from the best (a
// loop's other bar, a phrase played twice) keeps the group where its clock
// put it, and a weak peak joins only where a second pair between the groups
// confirms it.
//
//   search_clock_placed(clips, audio, options, sessionCount, pairs, table, debug);
#pragma once

#include <cstdint>
#include <vector>

#include "media/clip_audio.h"
#include "timeline/clip_placement.h"
#include "timeline/pair_candidates.h"
#include "timeline/sync_request.h"

namespace velmo {

// The clips of each session in clip order.
std::vector<std::vector<std::uint64_t>> sessions_in_order(const std::vector<ClipPlacement>& table,
                                                          std::int32_t count);

// Joins each clock-placed group that the window search finds to its
// session's first group, moving it by what the audio says; the pairs that
// placed it are added to pairs.
void search_clock_placed(const std::vector<ClipInput>& clips, const std::vector<ClipAudio>& audio,
                         const SyncOptions& options, std::int32_t sessionCount,
                         std::vector<PairCandidates>& pairs, std::vector<ClipPlacement>& table, bool debug);

}  // namespace velmo
