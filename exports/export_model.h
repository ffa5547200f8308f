// What an editor's timeline needs from a sync: the result document and the
// request it answers, read into clips grouped by session. Positions stay in
// seconds here; each format's writer turns them into its own units.
//
// A clip is on a timeline when its status is "synced" or "placedByTime";
// "unsynced" clips belong to no session's timeline and are listed apart.
// The refined mode's optional keys (drift, group, residual) are read when
// present. The request must list the same clips (id, path, device, in order).
//
// A drift changes a clip's speed only when it moves the clip by a tenth of
// a frame of its session's sequence or more over the clip's length: smaller
// drifts are measurement noise to an editor, and every speed change costs a
// resampled, slightly smeared picture and sound.
//
//   ExportModel model;
//   std::string why;
//   if (!read_export_model(result, request, model, why)) fail(why);
#pragma once

#include <string>
#include <vector>

#include "json/json_reader.h"

namespace velmo {

struct ExportClip {
  std::string id;
  std::string path;  // UTF-8, as the request gives it
  std::string device;
  std::string status;     // "synced", "placedByTime" or "unsynced"
  int session = 0;        // 1-based
  double start = 0.0;     // seconds on the overall timeline
  double duration = 0.0;  // seconds of media
  bool hasVideo = false;
  double fps = 0.0;
  int width = 0;
  int height = 0;
  int audioChannels = 0;
  double audioRate = 0.0;
  // ppm: the clip's moment t lies at start + t * (1 + drift * 1e-6).
  double drift = 0.0;
  bool hasDrift = false;
  // ppm the timelines play the clip at: its drift where that matters, else 0.
  double warp = 0.0;
  std::string group;
  bool hasGroup = false;
  double residual = 0.0;  // seconds
  bool hasResidual = false;

  bool on_timeline() const { return status == "synced" || status == "placedByTime"; }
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
  std::vector<ExportClip> clips;
  std::vector<ExportSession> sessions;  // sessions with a timeline clip, in number order
  std::vector<std::size_t> unsynced;    // indices of clips on no timeline
};

// False with a reason when either document lacks what the exports need or
// they do not describe the same clips.
bool read_export_model(const JsonValue& result, const JsonValue& request, ExportModel& out,
                       std::string& error);

}  // namespace velmo
