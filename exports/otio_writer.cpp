/*
 * Writes timelines and the loose clips as OTIO JSON, assembled from nested strings: rational times
 * inside ranges, ranges inside gaps and clips, those inside tracks, and tracks inside a stack.
 * Each track picks its rate before assign_lanes turns seconds into whole units, and that same rate
 * must accompany the counts down to rational_time, since a value means nothing without it. Both
 * writers share clip_item, one with lengths from the lanes, the other with whole media durations.
 */
#include "exports/otio_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "exports/file_url.h"
#include "exports/frame_rate.h"
#include "exports/track_layout.h"
#include "json/json_writer.h"

namespace velmo {
namespace {

// Rates such as 30000/1001 need every digit of the double to come back the same.
std::string rate_text(double rate) {
  // Whole rates stay short; for the others 17 significant digits are enough to read back the
  // identical double, and such text fits in 32 characters.
  if (rate == std::trunc(rate)) return format_number(rate);
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", rate);
  return text;
}

std::string rational_time(std::int64_t value, double rate) {
  return R"({"OTIO_SCHEMA":"RationalTime.1","rate":)" + rate_text(rate) + R"(,"value":)" +
         std::to_string(value) + "}";
}

std::string time_range(std::int64_t start, std::int64_t duration, double rate) {
  return R"({"OTIO_SCHEMA":"TimeRange.1","duration":)" + rational_time(duration, rate) + R"(,"start_time":)" +
         rational_time(start, rate) + "}";
}

// The fields every item of a track carries besides its range.
const char kItemFields[] = R"("effects":[],"markers":[],"enabled":true,"metadata":{})";

// A gap has no media, so its range starts at 0 and only its length matters.
std::string gap(std::int64_t length, double rate) {
  return R"({"OTIO_SCHEMA":"Gap.1","name":"","source_range":)" + time_range(0, length, rate) + "," +
         kItemFields + "}";
}

std::string clip_metadata(const ExportClip& clip) {
  std::string out = R"({"velmo":{"device":)" + json_quote(clip.device) + R"(,"status":)" +
                    json_quote(status_word(clip.status)) + R"(,"start":)" + format_number(clip.start);
  // Absent values are left out rather than written as null; the test is for presence, so a drift
  // of exactly 0 that is set still appears.
  if (clip.driftPpm) out += R"(,"drift":)" + format_number(*clip.driftPpm);
  if (clip.residualMs) out += R"(,"residual":)" + format_number(*clip.residualMs);
  return out + "}}";
}

// length: units on the timeline; the media reference offers the whole file.
std::string clip_item(const ExportClip& clip, std::int64_t length, double rate) {
  std::string effects = "[]";
  if (clip.warped()) {
    // time_scalar: media time advanced per unit of timeline time.
    char scalar[32];
    std::snprintf(scalar, sizeof scalar, "%.17g", clip.speed());
    effects =
        R"([{"OTIO_SCHEMA":"LinearTimeWarp.1","name":"drift","effect_name":"LinearTimeWarp","enabled":true,)"
        R"("metadata":{},"time_scalar":)" +
        std::string(scalar) + "}]";
  }
  // source_range runs over the clip's length on the timeline, available_range over the media's own
  // duration, so the two can differ for a warped clip. Both start at 0 and count in the same rate.
  return R"({"OTIO_SCHEMA":"Clip.1","name":)" + json_quote(clip.id) + R"(,"source_range":)" +
         time_range(0, length, rate) + R"(,"media_reference":{"OTIO_SCHEMA":"ExternalReference.1","name":)" +
         json_quote(file_name(clip.path)) + R"(,"target_url":)" +
         json_quote(file_url(clip.path, UrlHost::empty)) + R"(,"available_range":)" +
         time_range(0, nearest_unit(clip.duration, rate), rate) + R"(,"metadata":{}},"effects":)" + effects +
         R"(,"markers":[],"enabled":true,"metadata":)" + clip_metadata(clip) + "}";
}

std::string track(const ExportModel& model, const std::string& name, TrackKind kind,
                  const std::vector<TrackItem>& items, double rate) {
  std::string out = R"({"OTIO_SCHEMA":"Track.1","name":)" + json_quote(name) + R"(,"kind":)" +
                    (kind == TrackKind::video ? R"("Video")" : R"("Audio")") + R"(,"source_range":null,)" +
                    kItemFields + R"(,"children":[)";
  // at is where the previous item ended. Children have no positions of their own, so with at = 0
  // an item at sample 96000 needs a gap of 96000, two seconds at 48 kHz.
  std::int64_t at = 0;
  bool first = true;
  for (const TrackItem& item : items) {
    if (!first) out += ",";
    first = false;
    if (item.position > at) out += gap(item.position - at, rate) + ",";
    // A clip before the session's origin cannot happen (the origin is the
    // earliest start), so position >= at holds on every lane.
    out += clip_item(model.clips[item.clip], item.length, rate);
    at = item.end();
  }
  return out + "]}";
}

// Samples per second of a device's audio tracks: its first clip's rate.
double audio_track_rate(const ExportModel& model, const DeviceClips& device) {
  // front() relies on devices_on_timeline, which creates a device only together with its first
  // clip. A rate that rounds below 1 falls back to 48000.
  const double rate = std::round(model.clips[device.clips.front()].media.audioRate);
  return rate >= 1.0 ? rate : 48000.0;
}

}  // namespace

std::string write_otio_timeline(const ExportModel& model, const ExportSession& session,
                                const std::string& title) {
  const double fps = sequence_rate(model, session).fps();
  std::string tracks;
  for (const TrackKind kind : {TrackKind::video, TrackKind::audio}) {
    for (const DeviceClips& device : devices_on_timeline(model, session, kind)) {
      // A device with both streams is laid out twice in different units: a start of 1.01 s is
      // frame 25 on a 25 fps video track and sample 48480 on a 48 kHz audio track.
      const double rate = kind == TrackKind::video ? fps : audio_track_rate(model, device);
      const auto lanes = assign_lanes(model, device, session.origin, rate);
      for (std::size_t lane = 0; lane < lanes.size(); ++lane) {
        if (!tracks.empty()) tracks += ",";
        tracks += track(model, track_name(device.device, lane), kind, lanes[lane], rate);
      }
    }
  }
  return R"({"OTIO_SCHEMA":"Timeline.1","name":)" +
         json_quote(title + " session " + std::to_string(session.number)) + R"(,"global_start_time":)" +
         rational_time(0, fps) + R"(,"metadata":{},"tracks":)" +
         R"({"OTIO_SCHEMA":"Stack.1","name":"tracks","source_range":null,)" + kItemFields +
         R"(,"children":[)" + tracks + "]}}\n";
}

std::string write_otio_unsynced(const ExportModel& model) {
  std::string children;
  for (const std::size_t index : model.unsynced) {
    const ExportClip& clip = model.clips[index];
    // No sequence exists here, so each clip counts in its own rate. A video clip without a
    // positive rate gets 25, from frame_rate_from_fps.
    const double rate = clip.media.hasVideo
                            ? frame_rate_from_fps(clip.media.fps).fps()
                            : (clip.media.audioRate >= 1.0 ? std::round(clip.media.audioRate) : 48000.0);
    if (!children.empty()) children += ",";
    children += clip_item(clip, std::max<std::int64_t>(1, nearest_unit(clip.duration, rate)), rate);
  }
  return R"({"OTIO_SCHEMA":"SerializableCollection.1","name":"Unsynced","metadata":{},"children":[)" +
         children + "]}\n";
}

}  // namespace velmo
