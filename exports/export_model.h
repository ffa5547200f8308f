// What an editor's timeline needs from a sync: the result's clips grouped by
// session. Positions stay in seconds here; each format's writer turns them
// into its own units.
//
// A clip is on a timeline when it is synced or placed by camera clock;
// unsynced clips belong to no session's timeline and are listed apart.
//
// A drift changes a clip's speed only when it moves the clip by a tenth of
// a frame of its session's sequence or more over the clip's length: smaller
// drifts are measurement noise to an editor, and every speed change costs a
// resampled, slightly smeared picture and sound.
//
//   const ExportModel model = export_model(result);
//   for (const ExportSession& session : model.sessions) write(model, session);
#pragma once

#include <cstddef>
#include <vector>

#include "result/sync_result.h"

namespace velmo {

// A result's clip with the speed the timelines play it at.
struct ExportClip : ResultClip {
  // ppm the timelines play the clip at: its drift where that matters, else 0.
  double warp = 0.0;

  bool warped() const { return warp != 0.0; }
  // Seconds the clip covers on a timeline: its media stretched by its warp.
  double timeline_duration() const { return duration * (1.0 + warp * 1e-6); }
  // Media seconds played per timeline second (below 1 when the clip's clock ran fast).
  double speed() const { return 1.0 / (1.0 + warp * 1e-6); }
};

struct ExportSession {
  int number = 0;
  double origin = 0.0;             // seconds: the earliest start of its timeline clips
  std::vector<std::size_t> clips;  // indices into ExportModel::clips, request order
};

struct ExportModel {
  std::vector<ExportClip> clips;        // the result's, in its order
  std::vector<ExportSession> sessions;  // sessions with a timeline clip, in number order
  std::vector<std::size_t> unsynced;    // indices of clips on no timeline
};

ExportModel export_model(const SyncResult& result);

}  // namespace velmo
