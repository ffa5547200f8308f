/*
 * Builds the document by appending to one string in document order: a sequence for each session,
 * then the bin of unsynced clips. A Writer carries the state both share, namely which clips have
 * had their file element written in full and the next clip item number. write_sequence works in
 * two passes, first laying out the tracks and numbering their items, then writing them, because a
 * linked item can name one that comes later.
 */
#include "exports/xmeml_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "exports/file_url.h"
#include "exports/frame_rate.h"
#include "exports/track_layout.h"
#include "exports/xml_text.h"

namespace velmo {
namespace {

// xmeml counts frames in a whole timebase, 1000/1001 slower when flagged NTSC;
// any other fractional rate is counted at its nearest whole rate.
FrameRate xmeml_rate(const FrameRate& rate) { return rate.ntsc() ? rate : FrameRate{rate.timebase(), 1}; }

std::string rate_element(const FrameRate& rate) {
  return "<rate><timebase>" + std::to_string(rate.timebase()) + "</timebase><ntsc>" +
         (rate.ntsc() ? "TRUE" : "FALSE") + "</ntsc></rate>";
}

// The text goes in as it is, so names, paths and titles must pass through xml_escape first.
std::string element(const char* name, const std::string& text) {
  return std::string("<") + name + ">" + text + "</" + name + ">";
}

// A literal 0 also lands here: an integer conversion ranks above building a std::string from a
// null pointer.
std::string element(const char* name, std::int64_t value) { return element(name, std::to_string(value)); }

std::string timecode_element(const FrameRate& rate) {
  return "<timecode>" + rate_element(rate) +
         "<string>00:00:00:00</string><frame>0</frame><displayformat>NDF</displayformat></timecode>";
}

struct Writer {
  const ExportModel& model;
  std::string out;
  // One flag per entry of model.clips, kept across the sequences and the bin so that a file id is
  // defined once.
  std::vector<bool> fileWritten;
  // Runs on through the sequences and the bin, which keeps clipitem ids unique in the document.
  int nextItem = 1;

  // The file element in full where the document first names the clip's
  // file, and as a reference by id after that.
  void file(std::size_t index, const FrameRate& rate) {
    const ExportClip& clip = model.clips[index];
    // The id comes from the clip's index, not its path: clip 0 is file-1, and two clips with the
    // same path get separate files.
    const std::string id = "file-" + std::to_string(index + 1);
    if (fileWritten[index]) {
      out += "<file id=\"" + id + "\"/>";
      return;
    }
    fileWritten[index] = true;
    out += "<file id=\"" + id + "\">";
    out += element("name", xml_escape(file_name(clip.path)));
    out += element("pathurl", xml_escape(file_url(clip.path, UrlHost::localhost)));
    // The length is counted at the caller's rate, that of the sequence or bin clip that first
    // names the file; the picture's own rate goes into the video characteristics below.
    out += rate_element(rate);
    out += element("duration", rate.nearest_frame(clip.duration));
    out += timecode_element(rate);
    out += "<media>";
    if (clip.media.hasVideo) {
      const FrameRate own = xmeml_rate(frame_rate_from_fps(clip.media.fps));
      out += "<video><samplecharacteristics>" + rate_element(own) + element("width", clip.media.width) +
             element("height", clip.media.height) + "</samplecharacteristics></video>";
    }
    if (clip.media.audioChannels > 0) {
      out += "<audio><samplecharacteristics><depth>16</depth>" +
             element("samplerate", std::llround(clip.media.audioRate)) + "</samplecharacteristics>" +
             element("channelcount", clip.media.audioChannels) + "</audio>";
    }
    out += "</media></file>";
  }

  void speed_filter(const ExportClip& clip, TrackKind kind) {
    if (!clip.warped()) return;
    out +=
        "<filter><effect><name>Time Remap</name><effectid>timeremap</effectid>"
        "<effectcategory>motion</effectcategory><effecttype>motion</effecttype>";
    out += element("mediatype", kind == TrackKind::video ? "video" : "audio");
    out +=
        "<parameter><parameterid>variablespeed</parameterid><name>variablespeed</name><value>0</value></"
        "parameter>";
    // Speed is a percentage, so 1.00002 becomes 100.002; the 12 significant digits of xml_decimal
    // let so slight a drift show.
    out +=
        "<parameter><parameterid>speed</parameterid><name>speed</name><valuemin>-100000</valuemin>"
        "<valuemax>100000</valuemax>" +
        element("value", xml_decimal(clip.speed() * 100.0)) + "</parameter>";
    out +=
        "<parameter><parameterid>reverse</parameterid><name>reverse</name><value>FALSE</value></parameter>";
    out +=
        "<parameter><parameterid>frameblending</parameterid><name>frameblending</name><value>FALSE</value>"
        "</parameter></effect></filter>";
  }
};

// Where each of a session's clip items sits, so that a camera clip's
// picture and sound can name each other as linked.
struct ItemPlace {
  std::string id;
  int track = 0;  // 1-based among the tracks of its kind
  int index = 0;  // 1-based among the items of its track
};

struct SessionTrack {
  TrackKind kind;
  std::vector<TrackItem> items;
};

// Writes the same list for either half of the pair, picture first, so an item also links to
// itself. Using find leaves places untouched when the clip has no item of a kind.
void write_links(Writer& w, const std::map<std::pair<std::size_t, TrackKind>, ItemPlace>& places,
                 std::size_t clip) {
  for (const TrackKind kind : {TrackKind::video, TrackKind::audio}) {
    const auto it = places.find({clip, kind});
    if (it == places.end()) continue;
    w.out += "<link>" + element("linkclipref", it->second.id) +
             element("mediatype", kind == TrackKind::video ? "video" : "audio") +
             element("trackindex", it->second.track) + element("clipindex", it->second.index) + "</link>";
  }
}

void write_sequence(Writer& w, const ExportSession& session) {
  const FrameRate rate = xmeml_rate(sequence_rate(w.model, session));
  const FrameSize size = sequence_frame_size(w.model, session);

  std::vector<SessionTrack> tracks;
  // Video tracks must all come before audio ones: the writing loop below closes the video element
  // at the first audio track and never reopens it.
  for (const TrackKind kind : {TrackKind::video, TrackKind::audio})
    for (const DeviceClips& device : devices_on_timeline(w.model, session, kind))
      for (auto& lane : assign_lanes(w.model, device, session.origin, rate.fps()))
        tracks.push_back({kind, std::move(lane)});

  std::map<std::pair<std::size_t, TrackKind>, ItemPlace> places;
  std::int64_t duration = 0;
  int trackNumber[2] = {0, 0};
  for (const SessionTrack& track : tracks) {
    // Video and audio tracks count separately from 1, so two video tracks followed by one audio
    // track are numbered 1, 2, 1.
    const int number = ++trackNumber[track.kind == TrackKind::video ? 0 : 1];
    for (std::size_t k = 0; k < track.items.size(); ++k) {
      // Ids are handed out before anything is written because a video item's links name an audio
      // item further down the document.
      places[{track.items[k].clip, track.kind}] =
          ItemPlace{"clipitem-" + std::to_string(w.nextItem++), number, static_cast<int>(k + 1)};
      // The sequence lasts until its latest item end: an item at position 100 with length 50 makes
      // it at least 150, and no items leave it at 0.
      duration = std::max(duration, track.items[k].end());
    }
  }

  w.out += "<sequence id=\"sequence-" + std::to_string(session.number) + "\">";
  w.out += element("name", "Session " + std::to_string(session.number));
  w.out += element("duration", duration) + rate_element(rate) + timecode_element(rate);
  w.out += "<media><video><format><samplecharacteristics>" + rate_element(rate) +
           element("width", size.width) + element("height", size.height) +
           "<pixelaspectratio>square</pixelaspectratio><fielddominance>none</fielddominance>"
           "</samplecharacteristics></format>";
  bool audioOpened = false;
  for (const SessionTrack& track : tracks) {
    if (track.kind == TrackKind::audio && !audioOpened) {
      audioOpened = true;
      w.out +=
          "</video><audio><numOutputChannels>2</numOutputChannels><format><samplecharacteristics>"
          "<depth>16</depth><samplerate>48000</samplerate></samplecharacteristics></format>";
    }
    w.out += "<track>";
    for (const TrackItem& item : track.items) {
      const ExportClip& clip = w.model.clips[item.clip];
      w.out += "<clipitem id=\"" + places[{item.clip, track.kind}].id + "\">";
      w.out += element("name", xml_escape(clip.id)) + "<enabled>TRUE</enabled>";
      // The item's duration is its media as retimed, so that out never passes it.
      w.out += element("duration", item.length) + rate_element(rate);
      // An item at position 48 with length 240 gets start 48, end 288, in 0 and out 240: the first
      // two count along the timeline, the last two within the retimed clip.
      w.out += element("start", item.position) + element("end", item.end()) + element("in", 0) +
               element("out", item.length);
      w.file(item.clip, rate);
      w.speed_filter(clip, track.kind);
      if (track.kind == TrackKind::audio)
        w.out += "<sourcetrack><mediatype>audio</mediatype><trackindex>1</trackindex></sourcetrack>";
      if (places.count({item.clip, TrackKind::video}) && places.count({item.clip, TrackKind::audio}))
        write_links(w, places, item.clip);
      w.out += "</clipitem>";
    }
    w.out += "</track>";
  }
  // Without audio tracks the video element is still open here; closing it and opening an empty
  // audio element keeps the end tags below matched.
  if (!audioOpened) w.out += "</video><audio>";
  w.out += "</audio></media></sequence>";
}

// A master clip in the bin: the whole file, picture and sound.
void write_bin_clip(Writer& w, std::size_t index) {
  const ExportClip& clip = w.model.clips[index];
  // A clip without pictures has no frame rate of its own to count in, so the default FrameRate
  // serves.
  const FrameRate rate = xmeml_rate(clip.media.hasVideo ? frame_rate_from_fps(clip.media.fps) : FrameRate{});
  // A clip too short to round to one frame still gets length 1, so out stays above in.
  const std::int64_t frames = std::max<std::int64_t>(1, rate.nearest_frame(clip.duration));
  w.out += "<clip id=\"masterclip-" + std::to_string(index + 1) + "\">";
  w.out += element("name", xml_escape(clip.id)) + element("duration", frames) + rate_element(rate) +
           element("in", 0) + element("out", frames) + "<ismasterclip>TRUE</ismasterclip><media>";
  for (const TrackKind kind : {TrackKind::video, TrackKind::audio}) {
    if (kind == TrackKind::video ? !clip.media.hasVideo : clip.media.audioChannels <= 0) continue;
    w.out += kind == TrackKind::video ? "<video><track>" : "<audio><track>";
    w.out += "<clipitem id=\"clipitem-" + std::to_string(w.nextItem++) + "\">";
    w.out += element("name", xml_escape(clip.id)) + element("duration", frames) + rate_element(rate) +
             element("in", 0) + element("out", frames);
    // For a clip with both kinds, the video pass has already named the file, so the audio pass
    // gets the short reference.
    w.file(index, rate);
    if (kind == TrackKind::audio)
      w.out += "<sourcetrack><mediatype>audio</mediatype><trackindex>1</trackindex></sourcetrack>";
    w.out += "</clipitem>";
    w.out += kind == TrackKind::video ? "</track></video>" : "</track></audio>";
  }
  w.out += "</media></clip>";
}

}  // namespace

std::string write_xmeml(const ExportModel& model, const std::string& title) {
  Writer w{model, std::string(), std::vector<bool>(model.clips.size(), false)};
  w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"5\"><project>";
  w.out += element("name", xml_escape(title)) + "<children>";
  for (const ExportSession& session : model.sessions) write_sequence(w, session);
  if (!model.unsynced.empty()) {
    w.out += "<bin><name>Unsynced</name><children>";
    for (const std::size_t index : model.unsynced) write_bin_clip(w, index);
    w.out += "</children></bin>";
  }
  w.out += "</children></project></xmeml>\n";
  return w.out;
}

}  // namespace velmo
