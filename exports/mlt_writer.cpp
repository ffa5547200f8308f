#include "exports/mlt_writer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "exports/file_url.h"
#include "exports/frame_rate.h"
#include "exports/track_layout.h"
#include "exports/xml_text.h"

namespace velmo {
namespace {

std::string property(const char* name, const std::string& value) {
  return std::string("<property name=\"") + name + "\">" + xml_escape(value) + "</property>";
}

struct SessionTrack {
  TrackKind kind;
  std::vector<TrackItem> items;
};

// One producer per track item: two cuts of one producer on two tracks would
// share its read position.
std::string producer(const ExportClip& clip, const std::string& id, const TrackItem& item, TrackKind kind) {
  const std::string path = forward_slashes(clip.path);
  std::string out = "<producer id=\"" + id + "\" in=\"0\" out=\"" + std::to_string(item.length - 1) + "\">";
  out += property("length", std::to_string(item.length));
  out += property("eof", "pause");
  if (clip.drift == 0.0) {
    out += property("resource", path) + property("mlt_service", "avformat-novalidate");
  } else {
    const std::string speed = xml_decimal(clip.speed());
    out += property("resource", speed + ":" + path) + property("mlt_service", "timewarp") +
           property("warp_speed", speed) + property("warp_resource", path);
  }
  // Only the stream the track plays is decoded.
  out += kind == TrackKind::video ? property("audio_index", "-1") : property("video_index", "-1");
  out += property("velmo:clip", clip.id);
  return out + "</producer>";
}

}  // namespace

std::string write_mlt_session(const ExportModel& model, const ExportSession& session,
                              const std::string& title) {
  const FrameRate rate = sequence_rate(model, session);
  const FrameSize size = sequence_frame_size(model, session);

  std::vector<SessionTrack> tracks;
  for (const TrackKind kind : {TrackKind::video, TrackKind::audio})
    for (const DeviceClips& device : devices_on_timeline(model, session, kind)) {
      auto lanes = assign_lanes(model, device, session.origin, rate.fps());
      for (auto& lane : lanes) tracks.push_back({kind, std::move(lane)});
    }
  std::int64_t total = 1;
  for (const SessionTrack& track : tracks)
    for (const TrackItem& item : track.items) total = std::max(total, item.end());
  const std::string last = std::to_string(total - 1);

  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out += "<mlt LC_NUMERIC=\"C\" version=\"7.0.0\" title=\"" +
         xml_escape(title + " session " + std::to_string(session.number)) + "\" producer=\"timeline\">\n";
  out += "<profile description=\"velmo\" width=\"" + std::to_string(size.width) + "\" height=\"" +
         std::to_string(size.height) +
         "\" progressive=\"1\" sample_aspect_num=\"1\" sample_aspect_den=\"1\" display_aspect_num=\"" +
         std::to_string(size.width) + "\" display_aspect_den=\"" + std::to_string(size.height) +
         "\" frame_rate_num=\"" + std::to_string(rate.num) + "\" frame_rate_den=\"" +
         std::to_string(rate.den) + "\" colorspace=\"709\"/>\n";
  // A black background under every track, as long as the timeline, so that
  // gaps show black and the mixes have a track to mix into.
  out += "<producer id=\"black\" in=\"0\" out=\"" + last + "\">" + property("length", std::to_string(total)) +
         property("eof", "pause") + property("resource", "0") + property("mlt_service", "color") +
         property("set.test_audio", "0") + "</producer>\n";
  out += "<playlist id=\"background\"><entry producer=\"black\" in=\"0\" out=\"" + last + "\"/></playlist>\n";

  std::vector<std::string> playlists;
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const SessionTrack& track = tracks[t];
    const std::string playlistId = "track" + std::to_string(t + 1);
    std::string playlist = "<playlist id=\"" + playlistId + "\">";
    std::int64_t at = 0;
    for (std::size_t k = 0; k < track.items.size(); ++k) {
      const TrackItem& item = track.items[k];
      const std::string id = playlistId + "_clip" + std::to_string(k + 1);
      out += producer(model.clips[item.clip], id, item, track.kind) + "\n";
      if (item.position > at) playlist += "<blank length=\"" + std::to_string(item.position - at) + "\"/>";
      playlist += "<entry producer=\"" + id + "\" in=\"0\" out=\"" + std::to_string(item.length - 1) + "\"/>";
      at = item.end();
    }
    out += playlist + "</playlist>\n";
    playlists.push_back(playlistId);
  }

  out +=
      "<tractor id=\"timeline\" in=\"0\" out=\"" + last + "\"><multitrack><track producer=\"background\"/>";
  for (std::size_t t = 0; t < tracks.size(); ++t)
    out += "<track producer=\"" + playlists[t] + "\" hide=\"" +
           (tracks[t].kind == TrackKind::video ? "audio" : "video") + "\"/>";
  out += "</multitrack>";
  // Sound is summed into the background track; pictures need no transition,
  // the topmost track with a clip shows, as in any editor.
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    if (tracks[t].kind != TrackKind::audio) continue;
    out += "<transition>" + property("a_track", "0") + property("b_track", std::to_string(t + 1)) +
           property("mlt_service", "mix") + property("always_active", "1") + property("sum", "1") +
           "</transition>";
  }
  out += "</tractor>\n</mlt>\n";
  return out;
}

}  // namespace velmo
