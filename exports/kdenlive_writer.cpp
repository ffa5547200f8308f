/*
 * Builds a Kdenlive project as one string, from the top of the XML to the bottom. The session's
 * rate is chosen first, since lane positions, clip lengths and the profile all count in it; the
 * lanes are then restacked, and their order fixes the numbers used for playlists, tractors and
 * transitions. Each producer is appended before the playlist or tractor that names it, because the
 * MLT loader resolves ids as it reads. Bin numbers tie a track's clips to their bin clip.
 */
#include "exports/kdenlive_writer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "exports/file_url.h"
#include "exports/frame_rate.h"
#include "exports/mlt_clip.h"
#include "exports/xml_text.h"

namespace velmo {
namespace {

// The project format Kdenlive 22.12 writes and reads without converting.
constexpr char kDocumentVersion[] = "1.04";
// Kdenlive marks the transitions it manages itself (track mixing and
// compositing) with this value, and leaves them out of its own views.
constexpr char kInternal[] = "237";

// Kdenlive's clip types: 0 sound and pictures, 1 sound only.
std::string bin_clip(const ExportClip& clip, const std::string& id, int binId, const FrameRate& rate) {
  // At least one frame, so that out, which is inclusive, never drops below 0: 100 frames give out
  // 99.
  const std::int64_t length = std::max<std::int64_t>(1, nearest_unit(clip.duration, rate.fps()));
  return "<producer id=\"" + id + "\" out=\"" + std::to_string(length - 1) + "\">" +
         mlt_property("length", std::to_string(length)) + mlt_property("eof", "pause") +
         mlt_property("resource", forward_slashes(clip.path)) +
         mlt_property("mlt_service", "avformat-novalidate") +
         mlt_property("kdenlive:id", std::to_string(binId)) + mlt_property("kdenlive:clipname", clip.id) +
         mlt_property("kdenlive:clip_type", clip.media.hasVideo ? "0" : "1") +
         mlt_property("kdenlive:folderid", "-1") + mlt_property("velmo:clip", clip.id) + "</producer>\n";
}

std::string transition(std::size_t track, const char* service) {
  std::string out = "<transition>" + mlt_property("a_track", "0") +
                    mlt_property("b_track", std::to_string(track)) + mlt_property("mlt_service", service) +
                    mlt_property("kdenlive_id", service) + mlt_property("internal_added", kInternal) +
                    mlt_property("always_active", "1");
  // service is a bare pointer, so it is wrapped in a string to compare the text and not the
  // address.
  if (std::string(service) == "mix") out += mlt_property("accepts_blanks", "1") + mlt_property("sum", "1");
  return out + "</transition>";
}

}  // namespace

std::string write_kdenlive_session(const ExportModel& model, const ExportSession& session,
                                   const std::string& title) {
  const FrameRate rate = sequence_rate(model, session);
  const FrameSize size = sequence_frame_size(model, session);
  std::vector<MltTrack> tracks = mlt_tracks(model, session, rate);
  // Bottom to top: the audio tracks, the first device's nearest the pictures
  // as Kdenlive's A1, then the video tracks.
  std::vector<MltTrack> stacked;
  // mlt_tracks gives video first, then audio, each in device order: video V1, V2 and audio A, B
  // become B, A, V1, V2. The tracks are moved out, so only stacked may be read once both loops are
  // done; a move merely copies kind, so the second loop can still test it.
  for (auto it = tracks.rbegin(); it != tracks.rend(); ++it)
    if (it->kind == TrackKind::audio) stacked.push_back(std::move(*it));
  for (MltTrack& track : tracks)
    if (track.kind == TrackKind::video) stacked.push_back(std::move(track));
  const std::int64_t total = mlt_timeline_length(stacked);
  const std::string last = std::to_string(total - 1);

  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out += "<mlt LC_NUMERIC=\"C\" version=\"7.12.0\" title=\"" +
         xml_escape(title + " session " + std::to_string(session.number)) + "\" producer=\"main_bin\">\n";
  out += mlt_profile(rate, size);

  // The bin: one clip per file on the timeline, numbered from 2 as Kdenlive
  // does (1 is its root folder).
  std::string bin =
      "<playlist id=\"main_bin\">" + mlt_property("kdenlive:docproperties.version", kDocumentVersion) +
      mlt_property("kdenlive:docproperties.audioChannels", "2") + mlt_property("xml_retain", "1");
  // Indexed like model.clips, because a TrackItem names its clip by that index. Clips outside the
  // session keep 0.
  std::vector<int> binIds(model.clips.size(), 0);
  int nextBinId = 2;
  for (const std::size_t index : session.clips) {
    const ExportClip& clip = model.clips[index];
    const std::string id = "bin" + std::to_string(nextBinId);
    binIds[index] = nextBinId++;
    out += bin_clip(clip, id, binIds[index], rate);
    // The same length as in bin_clip; change both together, or the entry's out no longer matches
    // the producer's.
    const std::int64_t length = std::max<std::int64_t>(1, nearest_unit(clip.duration, rate.fps()));
    bin += "<entry producer=\"" + id + "\" in=\"0\" out=\"" + std::to_string(length - 1) + "\"/>";
  }
  out += bin + "</playlist>\n";
  out += "<producer id=\"black_track\" in=\"0\" out=\"" + last + "\">" +
         mlt_property("length", std::to_string(total)) + mlt_property("eof", "continue") +
         mlt_property("resource", "black") + mlt_property("aspect_ratio", "1") +
         mlt_property("mlt_service", "color") + mlt_property("kdenlive:playlistid", "black_track") +
         mlt_property("mlt_image_format", "rgba") + mlt_property("set.test_audio", "0") + "</producer>\n";

  for (std::size_t t = 0; t < stacked.size(); ++t) {
    const MltTrack& track = stacked[t];
    const bool audio = track.kind == TrackKind::audio;
    const std::string number = std::to_string(t);
    std::string playlist = "<playlist id=\"playlist" + number + "\">";
    // at is the first frame not yet filled. A playlist has no positions, only a sequence, so an
    // item at 200 after one ending at 150 needs a blank of 50.
    std::int64_t at = 0;
    for (std::size_t k = 0; k < track.items.size(); ++k) {
      const TrackItem& item = track.items[k];
      const std::string binId = std::to_string(binIds[item.clip]);
      const std::string id = "track" + number + "_clip" + std::to_string(k + 1);
      // There is one producer per item, so a clip with sound and pictures gets separate ones on
      // its video and its audio track, both carrying the same kdenlive:id.
      out +=
          mlt_clip(model.clips[item.clip], id, item, track.kind, rate, mlt_property("kdenlive:id", binId)) +
          "\n";
      if (item.position > at) playlist += "<blank length=\"" + std::to_string(item.position - at) + "\"/>";
      playlist += "<entry producer=\"" + id + "\" in=\"0\" out=\"" + std::to_string(item.length - 1) + "\">" +
                  mlt_property("kdenlive:id", binId) + "</entry>";
      at = item.end();
    }
    out += playlist + "</playlist>\n<playlist id=\"playlist" + number + "_b\"/>\n";
    // Video tracks hide nothing here: mlt_clip has already switched off the sound of their
    // producers.
    const std::string hide = audio ? " hide=\"video\"" : "";
    out += "<tractor id=\"track" + number + "\" in=\"0\" out=\"" + last + "\">" +
           (audio ? mlt_property("kdenlive:audio_track", "1") : std::string()) +
           mlt_property("kdenlive:track_name", track.name) + mlt_property("kdenlive:trackheight", "67") +
           mlt_property("kdenlive:timeline_active", "1") + mlt_property("kdenlive:collapsed", "0") +
           "<track producer=\"playlist" + number + "\"" + hide + "/><track producer=\"playlist" + number +
           "_b\"" + hide + "/></tractor>\n";
  }

  // black_track takes track number 0, so stacked[t] becomes track t + 1, the number the
  // transitions below use.
  out += "<tractor id=\"timeline\" global_feed=\"1\" in=\"0\" out=\"" + last + "\">" +
         "<track producer=\"black_track\"/>";
  for (std::size_t t = 0; t < stacked.size(); ++t)
    out += "<track producer=\"track" + std::to_string(t) + "\"/>";
  for (std::size_t t = 0; t < stacked.size(); ++t)
    out += transition(t + 1, stacked[t].kind == TrackKind::audio ? "mix" : "qtblend");
  out += "</tractor>\n</mlt>\n";
  return out;
}

}  // namespace velmo
