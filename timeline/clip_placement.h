// Where each clip ends up: its group after the joins, its offset, its best
// match score, its status and its place on the timeline. One entry per clip,
// indexed by clip index; the joins fill group, offset and bestScore, the
// placement fills the rest. It holds facts only: no rule of joining or
// placing lives here beyond the same-device overlap check both share.
//
//   std::vector<ClipPlacement> table = initial_placements(audio);
//   join_clips(matches, clips, options, table, debug);
#pragma once

#include <cstdint>
#include <vector>

#include "media/clip_audio.h"
#include "result/sync_result.h"
#include "timeline/sync_request.h"

namespace velmo {

struct ClipPlacement {
  std::uint64_t group = 0;  // the representative's clip index, never another member's
  double offset = 0.0;      // seconds from the group's (later the session's) origin
  float bestScore = 0.0f;   // best accepted join in which this clip was matched directly
  double duration = 0.0;    // seconds, copied from the clip's audio
  ClipStatus status = ClipStatus::unsynced;
  std::int32_t session = 0;   // 1-based
  double sessionStart = 0.0;  // seconds within the session
  double start = 0.0;         // seconds on the whole timeline
};

// What the refined mode adds to a clip's entry.
struct ClipRefinement {
  std::int32_t group = 0;      // clips with one number were placed relative to each other by audio
  double residualMs = 0.0;     // the clip's worst disagreement with the pairs that placed it
  double driftPpm = 0.0;       // the clip's moment t lies at start + t * (1 + driftPpm * 1e-6)
  bool onDirectSound = false;  // moved off the reflection its joins took
};

// The clips of one group, in clip order.
std::vector<std::uint64_t> members_of(const std::vector<ClipPlacement>& table, std::uint64_t group);

// Every clip alone in its own group, with its duration from the audio table.
std::vector<ClipPlacement> initial_placements(const std::vector<ClipAudio>& audio);

// True when some clip of moving, shifted by shift seconds, would overlap a clip
// of the same device in fixed by more than tolerance seconds (checked clip of
// fixed by clip of moving, both in the order given; the first excess answers).
bool same_device_overlap(const std::vector<std::uint64_t>& fixed, const std::vector<std::uint64_t>& moving,
                         double shift, const std::vector<ClipInput>& clips,
                         const std::vector<ClipPlacement>& table, double tolerance);

}  // namespace velmo
