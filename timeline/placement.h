// Sessions and placement: puts the joined groups on one timeline. Groups are
// gathered into sessions (stretches of one shoot) tied together by the
// devices' clocks: a group joins the first session whose clips of one of its
// devices say, through that device's median clock relation, where it
// belongs, as long as it lands within an hour of the session and overlaps no
// clip of the same device. Single clips left over are appended after the
// first session by recording time; sessions are laid out by earliest clock
// with sessionGap between them. Clips of one group move together: nothing
// here changes a clip's offset within its group.
//
//   std::int32_t sessions = place_clips(clips, audio, options, table, debugFlag);
#pragma once

#include <cstdint>
#include <vector>

#include "timeline/sync_request.h"
#include "media/clip_audio.h"
#include "timeline/clip_placement.h"

namespace velmo {

// Reads group, offset and duration after the joins, and each clip's clock;
// writes status, offset, session, sessionStart and start. Returns the number
// of sessions that hold a clip. With debug set, each group placed by clock is
// written as one line on standard error.
std::int32_t place_clips(const std::vector<ClipInput>& clips, const std::vector<ClipAudio>& audio,
                         const SyncOptions& options, std::vector<ClipPlacement>& table, bool debug);

// Lays sessions (clip lists) out by earliest clock, sessionGap seconds apart,
// sessions with equal clocks in the order given: writes session,
// sessionStart and start from each clip's offset. Returns the number of
// sessions that hold a clip.
std::int32_t lay_out_sessions(const std::vector<std::vector<std::uint64_t>>& sessions,
                              const std::vector<ClipAudio>& audio, double sessionGap,
                              std::vector<ClipPlacement>& table);

}  // namespace velmo
