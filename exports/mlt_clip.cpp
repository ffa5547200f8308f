/*
 * Lays a session out as tracks of whole frames and writes the XML pieces that both MLT writers
 * join together. mlt_tracks comes first: its items carry the positions and lengths that
 * mlt_timeline_length scans for the last end and mlt_clip turns into producers. The same FrameRate
 * has to go to mlt_tracks, mlt_clip and mlt_profile, or the frame counts and the profile stop
 * agreeing.
 */
#include "exports/mlt_clip.h"

#include <algorithm>

#include "exports/file_url.h"
#include "exports/xml_text.h"

namespace velmo {
namespace {

// melt 7.12 resamples the remapped sound with a filter that delays it by
// 3.0 ms (2.97 to 3.01 ms measured from -2000 to +2000 ppm); the map starts
// that much later in the media so that the sound heard is the sound placed.
constexpr double kRemapResamplerDelay = 0.003;  // seconds

std::string time_remap(const ExportClip& clip, const TrackItem& item, const FrameRate& rate) {
  // Both ends of the map shift by the same delay, so its slope stays the clip's speed. At 25 fps,
  // 250 frames at speed 1.0001 map 0 to 0.003 s and 250 to 10.004 s.
  const double first = kRemapResamplerDelay;
  const double end = first + rate.seconds(item.length) * clip.speed();
  return "<link>" + mlt_property("mlt_service", "timeremap") +
         mlt_property(
             "map", "0=" + xml_decimal(first) + ";" + std::to_string(item.length) + "=" + xml_decimal(end)) +
         mlt_property("image_mode", "nearest") + "</link>";
}

}  // namespace

std::vector<MltTrack> mlt_tracks(const ExportModel& model, const ExportSession& session,
                                 const FrameRate& rate) {
  std::vector<MltTrack> tracks;
  for (const TrackKind kind : {TrackKind::video, TrackKind::audio})
    for (const DeviceClips& device : devices_on_timeline(model, session, kind)) {
      auto lanes = assign_lanes(model, device, session.origin, rate.fps());
      for (std::size_t lane = 0; lane < lanes.size(); ++lane)
        tracks.push_back({kind, track_name(device.device, lane), std::move(lanes[lane])});
    }
  return tracks;
}

std::int64_t mlt_timeline_length(const std::vector<MltTrack>& tracks) {
  // Starts at 1 so that a session without items still has a frame, and total - 1 is a valid last
  // frame.
  std::int64_t total = 1;
  for (const MltTrack& track : tracks)
    for (const TrackItem& item : track.items) total = std::max(total, item.end());
  return total;
}

std::string mlt_profile(const FrameRate& rate, const FrameSize& size) {
  const std::string width = std::to_string(size.width), height = std::to_string(size.height);
  return "<profile description=\"velmo\" width=\"" + width + "\" height=\"" + height +
         "\" progressive=\"1\" sample_aspect_num=\"1\" sample_aspect_den=\"1\" display_aspect_num=\"" +
         width + "\" display_aspect_den=\"" + height + "\" frame_rate_num=\"" + std::to_string(rate.num) +
         "\" frame_rate_den=\"" + std::to_string(rate.den) + "\" colorspace=\"709\"/>\n";
}

// Only the value is escaped; name is written as it stands and has to be plain XML text already.
std::string mlt_property(const char* name, const std::string& value) {
  return std::string("<property name=\"") + name + "\">" + xml_escape(value) + "</property>";
}

std::string mlt_clip(const ExportClip& clip, const std::string& id, const TrackItem& item, TrackKind kind,
                     const FrameRate& rate, const std::string& extra) {
  const std::string element = clip.warped() ? "chain" : "producer";
  std::string out = "<" + element + " id=\"" + id + "\" out=\"" + std::to_string(item.length - 1) + "\">";
  out += mlt_property("length", std::to_string(item.length));
  out += mlt_property("eof", "pause");
  out += mlt_property("resource", forward_slashes(clip.path));
  out += mlt_property("mlt_service", "avformat-novalidate");
  out += kind == TrackKind::video ? mlt_property("audio_index", "-1") : mlt_property("video_index", "-1");
  // extra is joined on without escaping, since a second pass would turn its tags into text.
  out += mlt_property("velmo:clip", clip.id) + extra;
  if (clip.warped()) out += time_remap(clip, item, rate);
  return out + "</" + element + ">";
}

}  // namespace velmo
