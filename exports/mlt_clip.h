// The parts both MLT projects (.mlt for Shotcut and melt, .kdenlive) are
// built from: a session's tracks in frames of its profile, and one clip of
// a track as a producer, or as a chain (the producer that takes links) when
// it is warped. Kdenlive takes every chain for a time-remapped clip.
//
// A warped clip plays through a timeremap link whose map gives the clip's
// media time at the first and one past the last frame, so each frame's
// sound is cut from the media at that frame's exact time. The older
// timewarp producer cannot keep a drifting clip in place: it runs the sound
// at a whole number of samples per second (48000 * speed, truncated), a
// step of 21 ppm at 48 kHz, 25 ms adrift after twenty minutes.
//
//   for (const MltTrack& track : mlt_tracks(model, session, rate))
//     for (const TrackItem& item : track.items)
//       out += mlt_clip(model.clips[item.clip], "clip1", item, track.kind, rate, "");
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exports/export_model.h"
#include "exports/frame_rate.h"
#include "exports/track_layout.h"

namespace velmo {

struct MltTrack {
  TrackKind kind;
  std::string name;  // the device, "Cam A 2" for its second lane
  std::vector<TrackItem> items;
};

// The session's video tracks, then its audio tracks, positions in frames.
std::vector<MltTrack> mlt_tracks(const ExportModel& model, const ExportSession& session,
                                 const FrameRate& rate);

// Frames from the session's origin to the end of its last clip (at least 1).
std::int64_t mlt_timeline_length(const std::vector<MltTrack>& tracks);

// The <profile> line: the session's rate, its picture size in square pixels.
std::string mlt_profile(const FrameRate& rate, const FrameSize& size);

// <property name="NAME">VALUE</property>, the value escaped.
std::string mlt_property(const char* name, const std::string& value);

// The clip's producer for one track item: only the stream the track plays
// is decoded. extra: more properties, already written.
std::string mlt_clip(const ExportClip& clip, const std::string& id, const TrackItem& item, TrackKind kind,
                     const FrameRate& rate, const std::string& extra);

}  // namespace velmo
