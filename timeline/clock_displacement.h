// Clock displacement: a join that two devices' own clocks say moved clips
// seconds away. A device keeps one clock through a shoot, so within one
// group every clip of a device stands the same distance from what its clock
// stamps. A join that took a sound heard again later (a phrase replayed, a
// loop tiled twice) for the same moment moves the clips it brought in
// seconds away from where their devices' other clips in the group say.
// Where two devices' clocks say so, by the same amount, and no device's
// clock bears the join out, the join is refused: in each group, the one join
// that the most devices' clocks so refuse, and none where two tie. One
// device's word is not enough: a clock reset between takes says the same,
// unless the group's clips of three devices or more keep one clock that
// the device's other clips keep too.
//
//   std::vector<ClipPair> refused = clock_frame_refused_joins(made, clips, audio, table, debug);
//   if (refused.empty()) refused = clock_displaced_joins(made, clips, audio, table, debug);
//   // join again without the refused pairs, and check again
#pragma once

#include <vector>

#include "media/clip_audio.h"
#include "timeline/clip_placement.h"
#include "timeline/sound_joins.h"
#include "timeline/sync_request.h"

namespace velmo {

// The pairs that made the joins of made that the clocks so refuse. A join
// is judged by the devices with clocked clips on both of its sides (the
// clips that the group's other joins tie to either of its clips), each side
// read at its clips' median distance from their clock, the clock read both
// as stamping a clip's first sample and as stamping its last: a device
// bears the join out where either reading moves within kClockAgree, and
// says the join moved clips where neither does; two such devices must
// agree on how far within kClockWitnesses. A device whose clips' clock
// readings lie closer together than its clips' lengths allow (a copy's
// file times) is not read. With debug set, each refused join is written as
// one line on standard error. Of the joins of one group so refused, only
// the one that the most devices refuse counts, and none where two tie.
std::vector<ClipPair> clock_displaced_joins(const std::vector<SoundJoin>& made,
                                            const std::vector<ClipInput>& clips,
                                            const std::vector<ClipAudio>& audio,
                                            const std::vector<ClipPlacement>& table, bool debug);

// The pairs that made the joins the group's own clocks refuse. Where more
// than half of a group's clocked clips, of three devices or more, stand
// within kClockWitnesses of one distance from their clocks (read as
// stamping first samples: clocks set right, as phones' are), that distance
// is the group's clock. A clip more than kClockAgree off it, whose device
// has another clip on it, was moved. A join is refused whose one side (the
// clips the group's other joins tie to one of its clips) holds moved clips
// only, moved alike within kClockWitnesses, and whose other side holds
// clips on the group's clock and none moved.
std::vector<ClipPair> clock_frame_refused_joins(const std::vector<SoundJoin>& made,
                                                const std::vector<ClipInput>& clips,
                                                const std::vector<ClipAudio>& audio,
                                                const std::vector<ClipPlacement>& table, bool debug);

}  // namespace velmo
