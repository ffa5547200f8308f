// Which clips go on which track of a session's timeline. Every device gets
// its own tracks (video for its clips with pictures, audio for its clips
// with sound); a device whose clips overlap gets one more track per layer
// of overlap, so no track ever holds two clips at once. Overlap is judged
// in the units the format writes, after rounding, because that is what the
// editor will see.
//
//   for (const DeviceClips& device : devices_on_timeline(model, session, TrackKind::video))
//     for (const auto& lane : assign_lanes(model, device, session.origin, rate.fps()))
//       write_track(device.device, lane);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exports/export_model.h"

namespace velmo {

enum class TrackKind { video, audio };

struct DeviceClips {
  std::string device;
  std::vector<std::size_t> clips;  // indices into ExportModel::clips, request order
};

struct TrackItem {
  std::size_t clip = 0;       // index into ExportModel::clips
  std::int64_t position = 0;  // units from the session's origin
  std::int64_t length = 0;    // units on the timeline (at least 1)
  std::int64_t end() const { return position + length; }
};

// The session's devices with clips of this kind, in order of their first clip.
std::vector<DeviceClips> devices_on_timeline(const ExportModel& model, const ExportSession& session,
                                             TrackKind kind);

// The device's clips in units (nearest unit for position and length), in
// time order on as few lanes as keep them apart; the first lane fills first.
std::vector<std::vector<TrackItem>> assign_lanes(const ExportModel& model, const DeviceClips& device,
                                                 double origin, double unitsPerSecond);

struct FrameSize {
  int width = 1920;
  int height = 1080;
};

// The most common picture size among the session's video clips (the
// earliest in request order on a tie), 1920x1080 when there is no video.
FrameSize sequence_frame_size(const ExportModel& model, const ExportSession& session);

// The name of a device's track: the device, then " 2", " 3"... for the
// extra lanes of overlapping clips; "(no device)" for an empty label.
std::string track_name(const std::string& device, std::size_t lane);

}  // namespace velmo
