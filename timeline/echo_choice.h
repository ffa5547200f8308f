// Echo choice: a far microphone hears the room's early reflections, often
// louder than the direct sound, so its pairs peak in a cluster a few
// milliseconds wide and the joins may have placed it on a reflection.
// Reflections arrive after the direct sound and so place the clip that
// carries them too early: the direct sound lies later, by the delay of the
// reflection the joins took, which the clip's own sound repeats at. A clip
// moves there only on evidence from independent pairs: the same later
// placement, within a fraction of a millisecond of each pair's best peak
// and not mirrored by an earlier one, in every pair that shows a cluster
// and holds the clip where it stands, with two other devices at least; and
// its own sound repeating at that delay clearly more than each partner's
// (the reflection is its own, not a partner's or the sound's), unless
// three other devices hold it. Of such placements that its sound repeats
// at about as strongly as at the strongest, the latest is the direct
// sound. A microphone that stays put hears its reflections at the same
// delays in every clip: where another clip of its device moved so, a move
// that two other devices hold, against one witness at most, is enough. A
// pair whose drift blurs its whole clips' peaks is read from its windows'
// line instead (measured before: measure_group_drifts).
//
//   choose_direct_sounds(pairs, clips, audio, drifts, table, debug);
#pragma once

#include <vector>

#include "media/clip_audio.h"
#include "timeline/clip_placement.h"
#include "timeline/pair_candidates.h"
#include "timeline/pair_drifts.h"
#include "timeline/sync_request.h"

namespace velmo {

// Moves each clip of a group, whose pairs so confirm it, to its direct sound
// (its offset in table; the rest of its group stays).
void choose_direct_sounds(const std::vector<PairCandidates>& pairs, const std::vector<ClipInput>& clips,
                          const std::vector<ClipAudio>& audio, const PairDrifts& drifts,
                          std::vector<ClipPlacement>& table, bool debug);

}  // namespace velmo
