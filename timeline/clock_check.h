// Clock check: sound joins that the devices' own clocks contradict. A camera
// clock is set wrong, but it is wrong by the same amount all day, so every
// group that holds clips of two devices shows the same difference between
// their clocks, give or take a second of rounding. Where other groups agree
// on that difference, a group that puts the two devices' clips seconds away
// from it joined something on sound that is not the same moment: another
// period of a loop, a match on a quiet room. Devices whose clocks do not
// agree from group to group (unset, reset, or a copy's file time) give no
// verdict. A clock may stamp a clip's first sample or its last; which one
// is decided once per device, as the reading more of the other devices'
// clocks agree with.
//
//   std::vector<ClipPair> refused = clock_contradicted_pairs(pairs, clips, audio, table, minScore, debug);
//   // join again without the refused pairs
#pragma once

#include <cstdint>
#include <vector>

#include "media/clip_audio.h"
#include "timeline/clip_placement.h"
#include "timeline/pair_candidates.h"
#include "timeline/sound_joins.h"
#include "timeline/sync_request.h"

namespace velmo {

// Clocks read whole seconds, so a difference between two devices' clocks,
// read in one group, is off by up to a second, and two such readings differ
// by up to two. Witnesses agree within kClockWitnesses; a group stands
// where it reads within kClockAgree of them, which leaves room for clocks
// that run a little apart over a day.
inline constexpr double kClockWitnesses = 2.5;
inline constexpr double kClockAgree = 5.0;
// Matches under this many times minScore are what clocks may overrule: on
// the random shoots, 6 of 7 joins seconds off scored under it, and 1 of 10
// right ones.
inline constexpr float kClockOverruled = 4.0f;
// Seconds within which a pair's best peak bears out a clip's place: a
// contradicted join stands seconds away, and drift blurs a true one by
// milliseconds.
inline constexpr double kHeldBy = 0.1;

// What a device's clock stamps on its clips: the first sample, or the last
// (some cameras and phones write the time the file was closed).
enum Stamp { kFirstSample = 0, kLastSample = 1 };

// Where clip c's first sample stands against its clock's reading of it.
double clock_lag(std::uint64_t c, Stamp stamp, const std::vector<ClipAudio>& audio,
                 const std::vector<ClipPlacement>& table);

// The upper middle of values (not empty).
double upper_median(std::vector<double> values);

// The pairs of clips that must not be joined again, each a clip that left
// its group and one that stays. In each group, the clip that most of its
// group's clocks contradict leaves, one at a time, while more of the
// group's clips contradict it than bear it out. A clip never leaves whose
// place pairs with two other devices bear out, or whose best match scores
// kClockOverruled times minScore or more. A clip's clock is judged
// against another's where at least two other groups agree on their devices'
// clock difference, or on the differences to one third device. With debug
// set, each clip that leaves is written as one line on standard error.
std::vector<ClipPair> clock_contradicted_pairs(const std::vector<PairCandidates>& pairs,
                                               const std::vector<ClipInput>& clips,
                                               const std::vector<ClipAudio>& audio,
                                               const std::vector<ClipPlacement>& table, float minScore,
                                               bool debug);

}  // namespace velmo
