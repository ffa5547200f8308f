/*
 * Writes a session as an MLT document for Shotcut, track by track. Rate, tracks and total length
 * are worked out first, because the profile, the background and the out values depend on them. For
 * each track the clip producers go out before the playlist that refers to them, and the main
 * tractor comes last, when all playlists exist. The index in tracks names a playlist, and that
 * index plus one is its number in the tractor.
 */
#include "exports/mlt_writer.h"

#include <cstdint>
#include <vector>

#include "exports/file_url.h"
#include "exports/frame_rate.h"
#include "exports/mlt_clip.h"
#include "exports/xml_text.h"

namespace velmo {

std::string write_mlt_session(const ExportModel& model, const ExportSession& session,
                              const std::string& title) {
  const FrameRate rate = sequence_rate(model, session);
  const FrameSize size = sequence_frame_size(model, session);
  const std::vector<MltTrack> tracks = mlt_tracks(model, session, rate);
  const std::int64_t total = mlt_timeline_length(tracks);
  // out values are inclusive, so a timeline of 100 frames ends at 99.
  const std::string last = std::to_string(total - 1);
  // Escaped here once, because name goes straight into two title attributes and not through
  // mlt_property.
  const std::string name = xml_escape(title + " session " + std::to_string(session.number));

  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out += "<mlt LC_NUMERIC=\"C\" version=\"7.12.0\" title=\"" + name + "\" producer=\"main_bin\">\n";
  out += mlt_profile(rate, size);
  // Shotcut's bin: retained by the XML loader, never played.
  out += "<playlist id=\"main_bin\">" + mlt_property("xml_retain", "1") + "</playlist>\n";
  // A black background under every track, as long as the timeline, so that
  // gaps show black and the mixes have a track to mix into.
  out += "<producer id=\"black\" in=\"0\" out=\"" + last + "\">" +
         mlt_property("length", std::to_string(total)) + mlt_property("eof", "pause") +
         mlt_property("resource", "0") + mlt_property("aspect_ratio", "1") +
         mlt_property("mlt_service", "color") + mlt_property("mlt_image_format", "rgba") +
         mlt_property("set.test_audio", "0") + "</producer>\n";
  out += "<playlist id=\"background\"><entry producer=\"black\" in=\"0\" out=\"" + last + "\"/></playlist>\n";

  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const MltTrack& track = tracks[t];
    const std::string playlistId = "playlist" + std::to_string(t);
    std::string playlist =
        "<playlist id=\"" + playlistId + "\">" +
        mlt_property(track.kind == TrackKind::video ? "shotcut:video" : "shotcut:audio", "1") +
        mlt_property("shotcut:name", track.name);
    // at holds the frame where the playlist ends so far; entries follow one another, so only a
    // blank can hold a gap open. With at = 150 and an item at 200 the blank is 50 frames.
    std::int64_t at = 0;
    for (std::size_t k = 0; k < track.items.size(); ++k) {
      const TrackItem& item = track.items[k];
      const ExportClip& clip = model.clips[item.clip];
      const std::string id = playlistId + "_clip" + std::to_string(k + 1);
      out +=
          mlt_clip(clip, id, item, track.kind, rate, mlt_property("shotcut:caption", file_name(clip.path))) +
          "\n";
      if (item.position > at) playlist += "<blank length=\"" + std::to_string(item.position - at) + "\"/>";
      playlist += "<entry producer=\"" + id + "\" in=\"0\" out=\"" + std::to_string(item.length - 1) + "\"/>";
      at = item.end();
    }
    out += playlist + "</playlist>\n";
  }

  out += "<tractor id=\"tractor0\" title=\"" + name + "\" in=\"0\" out=\"" + last + "\">" +
         mlt_property("shotcut", "1") + mlt_property("shotcut:projectAudioChannels", "2") +
         mlt_property("shotcut:projectFolder", "0") + "<track producer=\"background\"/>";
  // These lines set the track numbers, so they must keep the order of tracks: one video and two
  // audio tracks become 1, 2 and 3 above the background, and the mixes below name 2 and 3.
  for (std::size_t t = 0; t < tracks.size(); ++t)
    out += "<track producer=\"playlist" + std::to_string(t) + "\" hide=\"" +
           (tracks[t].kind == TrackKind::video ? "audio" : "video") + "\"/>";
  // Sound is summed into the background track; pictures need no transition,
  // the topmost track with a clip shows, as in any editor.
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    if (tracks[t].kind != TrackKind::audio) continue;
    out += "<transition>" + mlt_property("a_track", "0") + mlt_property("b_track", std::to_string(t + 1)) +
           mlt_property("mlt_service", "mix") + mlt_property("always_active", "1") +
           mlt_property("sum", "1") + "</transition>";
  }
  out += "</tractor>\n</mlt>\n";
  return out;
}

}  // namespace velmo
