// The exports' arithmetic and structure: media URLs, frame rates, tracks
// kept apart, the model's checks, and a .otio timeline read back with our
// own JSON reader (schema names and versions, every clip's range).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "exports/export_model.h"
#include "exports/file_url.h"
#include "exports/frame_rate.h"
#include "exports/otio_writer.h"
#include "exports/track_layout.h"
#include "json/json_reader.h"
#include "result/result_reader.h"

namespace velmo {
namespace {

TEST(FileUrl, PathsOfEverySystemBecomeUrls) {
  const struct {
    std::string path;
    UrlHost host;
    std::string url;
  } cases[] = {
      {"/media/a b.mov", UrlHost::localhost, "file://localhost/media/a%20b.mov"},
      {"/media/a b.mov", UrlHost::empty, "file:///media/a%20b.mov"},
      {"/m/caf\xc3\xa9 #1%?.wav", UrlHost::empty, "file:///m/caf%C3%A9%20%231%25%3F.wav"},
      {"D:\\Shoot\\Cam A\\A001.MOV", UrlHost::localhost, "file://localhost/D:/Shoot/Cam%20A/A001.MOV"},
      {"d:/x.wav", UrlHost::empty, "file:///d:/x.wav"},
      {"\\\\nas\\share\\a.wav", UrlHost::localhost, "file://nas/share/a.wav"},
      {"/a:b", UrlHost::empty, "file:///a%3Ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_url(c.path, c.host), c.url) << c.path;
}

// The base's own style picks the separator, so a.wav joins C:\shoot with a backslash. A path that
// is absolute on either system is returned unchanged, even when the base belongs to the other one,
// as E:\a.wav under /shoot shows.
TEST(FileUrl, RelativePathsJoinTheBaseOfTheirSystem) {
  EXPECT_EQ(absolute_path("a.wav", "/shoot"), "/shoot/a.wav");
  EXPECT_EQ(absolute_path("a.wav", "C:\\shoot"), "C:\\shoot\\a.wav");
  EXPECT_EQ(absolute_path("/x/a.wav", "/shoot"), "/x/a.wav");
  EXPECT_EQ(absolute_path("E:\\a.wav", "/shoot"), "E:\\a.wav");
  EXPECT_EQ(file_name("C:\\shoot\\a b.wav"), "a b.wav");
  EXPECT_EQ(file_name("/shoot/back\\slash.wav"), "back\\slash.wav");  // a POSIX name may hold one
}

// Rounded reports such as 23.976 and fuller ones such as 23.976023976 must land on the same exact
// fraction, 24000/1001. The timebase is a whole number that is not cut down: 12.5 fps has 13. Zero
// and negative rates fall back to 25/1, so later divisions by the rate stay defined.
TEST(FrameRate, ReportedRatesBecomeFractions) {
  const struct {
    double fps;
    std::int64_t num, den, timebase;
    bool ntsc;
  } cases[] = {
      {23.976, 24000, 1001, 24, true}, {23.976023976, 24000, 1001, 24, true},
      {29.97, 30000, 1001, 30, true},  {59.94, 60000, 1001, 60, true},
      {47.952, 48000, 1001, 48, true}, {25.0, 25, 1, 25, false},
      {24.0, 24, 1, 24, false},        {30.0, 30, 1, 30, false},
      {12.5, 25, 2, 13, false},        {0.0, 25, 1, 25, false},
      {-30.0, 25, 1, 25, false},
  };
  for (const auto& c : cases) {
    const FrameRate rate = frame_rate_from_fps(c.fps);
    EXPECT_EQ(rate.num, c.num) << c.fps;
    EXPECT_EQ(rate.den, c.den) << c.fps;
    EXPECT_EQ(rate.timebase(), c.timebase) << c.fps;
    EXPECT_EQ(rate.ntsc(), c.ntsc) << c.fps;
  }
  // Ten hours are 1078921 frames at 30000/1001 fps; a rate rounded to 29.97
  // would count 1078920.
  EXPECT_EQ(FrameRate({30000, 1001}).nearest_frame(36000.0), 1078921);
  // The round trip goes through a double number of seconds, which may fall a hair short of the
  // frame's true time. Rounding to the nearest frame absorbs that, where cutting off the fraction
  // could give 107890.
  EXPECT_EQ(FrameRate({30000, 1001}).nearest_frame(FrameRate({30000, 1001}).seconds(107891)), 107891);
}

// A result and request pair with the given clip entries (JSON objects
// without the keys every entry shares).
struct Fixture {
  // Each entry must be an object whose very first character is its opening brace, because read()
  // cuts that character off to splice in the shared keys.
  std::vector<std::string> entries;

  // Builds the result and the request from the same entries, so that ids, paths and devices agree,
  // then passes both to read_result_document. With breakRequest the second request clip is called
  // "other", which makes the pair disagree about that one clip. It needs at least two entries to
  // have an effect.
  bool read(ExportModel& model, std::string& error, bool breakRequest = false) const {
    std::string result = R"({"clips":[)", request = R"({"clips":[)";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      JsonValue entry;
      EXPECT_TRUE(parse_json(entries[i], entry)) << entries[i];
      // The members are dereferenced directly, so an entry without an id or a device cannot be
      // used here. The parsed id is pasted back below without escaping, so it must hold no quote
      // or backslash.
      const std::string id = find_member(entry, "id")->string;
      const std::string device = find_member(entry, "device")->string;
      const std::string path = "/shoot/" + id;
      const std::string common = R"("path":")" + path + R"(","sessionStart":0,"score":20,"envelope":[],)";
      // One brace is written before the shared keys and the entry's own is dropped by substr(1):
      // {"id":"R1",...} becomes {"path":"/shoot/R1",...,"envelope":[],"id":"R1",...}. The comma
      // that ends the shared keys joins the two halves.
      result += (i ? "," : "") + std::string("{") + common + entries[i].substr(1);
      request += (i ? "," : "") + std::string(R"({"id":")") + (breakRequest && i == 1 ? "other" : id) +
                 R"(","path":")" + path + R"(","device":")" + device + R"("})";
    }
    // These totals are constants and do not follow the entries; syncedCount is 0 even beside
    // synced clips, so no test can draw on them.
    result += R"(],"sessionCount":1,"syncedCount":0,"failedCount":0,"seconds":1})";
    request += "]}";
    SyncResult read;
    // A failed read returns before the model is assigned, so the caller's model keeps what an
    // earlier read put there.
    if (!read_result_document(result, request, read, error)) return false;
    model = export_model(read);
    return true;
  }
};

// Writes one synced video clip of session 1. The extra text goes in after the media object and
// must bring its own leading comma, as in ,"drift":12.5. %.17g prints enough digits for a double
// to come back unchanged, which the exact comparisons in the tests rely on.
std::string camera(const std::string& id, const std::string& device, double start, double duration,
                   double fps, const std::string& extra = "") {
  // snprintf cuts off whatever does not fit, which would leave broken JSON for read() to report,
  // so ids and extra text have to stay short.
  char text[512];
  std::snprintf(text, sizeof text,
                R"({"id":"%s","device":"%s","start":%.17g,"session":1,"duration":%.17g,"status":"synced",)"
                R"("hasVideo":true,"media":{"fps":%.17g,"width":1920,"height":1080,"audioChannels":2,)"
                R"("audioRate":48000}%s})",
                id.c_str(), device.c_str(), start, duration, fps, extra.c_str());
  return text;
}

// The sound counterpart of camera(): rate is samples per second, not frames, and the zero fps,
// width and height go with hasVideo being false. The status can be chosen, so this is also the way
// to make unsynced, time-placed and invalid clips.
std::string sound(const std::string& id, const std::string& device, double start, double duration,
                  double rate, const std::string& status = "synced", const std::string& extra = "") {
  char text[512];
  std::snprintf(text, sizeof text,
                R"({"id":"%s","device":"%s","start":%.17g,"session":1,"duration":%.17g,"status":"%s",)"
                R"("hasVideo":false,"media":{"fps":0,"width":0,"height":0,"audioChannels":1,)"
                R"("audioRate":%.17g}%s})",
                id.c_str(), device.c_str(), start, duration, status.c_str(), rate, extra.c_str());
  return text;
}

// Sessions and the unsynced list hold indexes into model.clips, not copies, so {0, 1, 3} and {2}
// together cover the four entries. A clip placed by time belongs to its session just as a synced
// one does.
TEST(ExportModel, SessionsFromTimelineClipsAndTheRestApart) {
  ExportModel model;
  std::string error;
  const Fixture fixture{{camera("A001", "Cam A", 12.5, 10, 25), sound("R1", "Rec", 10.25, 30, 48000),
                         sound("M1", "Memo", 3, 5, 44100, "unsynced"),
                         sound("P1", "Memo", 50, 5, 44100, "placedByTime", R"(,"drift":12.5,"group":3)")}};
  ASSERT_TRUE(fixture.read(model, error)) << error;
  ASSERT_EQ(model.sessions.size(), 1u);
  EXPECT_EQ(model.sessions[0].clips, (std::vector<std::size_t>{0, 1, 3}));
  EXPECT_EQ(model.sessions[0].origin, 10.25);  // the unsynced clip's earlier start does not count
  EXPECT_EQ(model.unsynced, std::vector<std::size_t>{2});
  EXPECT_EQ(model.clips[3].driftPpm, 12.5);
  // No entry gives a residual, and the model must keep that apart from a measured residual of
  // zero.
  EXPECT_FALSE(model.clips[3].residualMs.has_value());
  // 12.5 ppm moves a five-second clip by 62.5 us, far below a tenth of a frame.
  EXPECT_EQ(model.clips[3].timeline_duration(), 5.0);

  // The request's second clip is now "other" while the result still says R1, and the message has
  // to name the clip from the result.
  EXPECT_FALSE(fixture.read(model, error, true));
  EXPECT_NE(error.find("is not clip R1"), std::string::npos) << error;
  // A single unknown status fails the whole document; the clip is not passed over.
  const Fixture bad{{sound("X", "Rec", 0, 1, 48000, "lost")}};
  EXPECT_FALSE(bad.read(model, error));
  EXPECT_NE(error.find("unknown status lost"), std::string::npos) << error;
}

// The threshold is a tenth of a frame at the session's rate, 4 ms at 25 fps. A drift of 40 ppm
// moves 99 seconds by 3.96 ms and 101 seconds by 4.04 ms, one on each side. At 29.97 fps the limit
// is about 3.34 ms, so the 3.6 ms from 30 ppm over 120 seconds counts there, though it would not
// at 25.
TEST(ExportModel, DriftChangesSpeedOnlyWhereItMovesTheClipATenthOfAFrame) {
  const struct {
    const char* why;
    double fps;  // of the session's one camera; 0 for a session of sound (25 fps)
    double drift, seconds;
    bool warped;
  } cases[] = {
      {"measurement noise", 0, 0.15, 220, false},
      {"a phone's clock", 0, 40, 410, true},
      {"running slow as well", 0, -40, 410, true},
      {"just short of a tenth of a 25 fps frame", 0, 40, 99, false},
      {"just past it", 0, -40, 101, true},
      {"past a tenth of a 29.97 fps frame, short of a 25 fps one", 29.97, 30, 120, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    char drift[64];
    std::snprintf(drift, sizeof drift, R"(,"drift":%.17g)", c.drift);
    // The sound goes first so that clips[0] below is the clip under test; the camera after it only
    // sets the session's frame rate.
    std::vector<std::string> entries{sound("R1", "Rec", 0, c.seconds, 48000, "synced", drift)};
    if (c.fps > 0) entries.push_back(camera("A1", "Cam", 0, 1, c.fps));
    ExportModel model;
    std::string error;
    ASSERT_TRUE(Fixture{entries}.read(model, error)) << error;
    const ExportClip& clip = model.clips[0];
    EXPECT_EQ(clip.warped(), c.warped);
    EXPECT_EQ(clip.driftPpm, c.drift);  // the measured drift is kept for the clip's metadata
    // A warped clip takes its drifted length, 410 seconds at 40 ppm becoming 410.0164, while an
    // unwarped one keeps its length exactly, with no trace of the drift.
    EXPECT_EQ(clip.timeline_duration(), c.warped ? c.seconds * (1 + c.drift * 1e-6) : c.seconds);
  }
}

TEST(TrackLayout, OverlappingClipsOfOneDeviceGetAnotherTrack) {
  ExportModel model;
  std::string error;
  // A2 overlaps A1; A3 starts on the frame A1 ends and shares its track.
  const Fixture fixture{{camera("A1", "Cam", 0, 10, 25), camera("A2", "Cam", 9.5, 10, 25),
                         camera("A3", "Cam", 10, 2, 25), camera("B1", "Cam B", 1, 1, 29.97),
                         camera("B2", "Cam B", 3, 1, 29.97)}};
  ASSERT_TRUE(fixture.read(model, error)) << error;
  const auto devices = devices_on_timeline(model, model.sessions[0], TrackKind::video);
  ASSERT_EQ(devices.size(), 2u);
  // Positions are counted in units of 25 per second, so A3's start at 10 seconds is position 250.
  // A2 begins before A1 ends and opens a second lane, while A3 returns to the first, which gives
  // {A1, A3} and {A2}.
  const auto lanes = assign_lanes(model, devices[0], 0.0, 25.0);
  ASSERT_EQ(lanes.size(), 2u);
  EXPECT_EQ(lanes[0].size(), 2u);
  EXPECT_EQ(lanes[0][1].clip, 2);
  EXPECT_EQ(lanes[0][1].position, 250);
  EXPECT_EQ(lanes[1][0].clip, 1);
  // Lane numbers count from zero but track names from one, so lane 1 of Cam is "Cam 2".
  EXPECT_EQ(track_name("Cam", 1), "Cam 2");
  // Cam's three clips at 25 outnumber Cam B's two at 29.97.
  EXPECT_EQ(sequence_rate(model, model.sessions[0]), (FrameRate{25, 1}));
}

// The tie is two clips against two, and 25 wins because clip A comes first. A sound clip has no
// frame rate and casts no vote, even at the head of the list; a session with sound alone gets
// 25/1.
TEST(FrameRate, SequenceRateIsTheMostCommonAndTiesGoToTheFirst) {
  ExportModel model;
  std::string error;
  const Fixture tie{{camera("A", "A", 0, 1, 25), camera("B", "B", 0, 1, 29.97), camera("C", "C", 0, 1, 29.97),
                     camera("D", "D", 0, 1, 25)}};
  ASSERT_TRUE(tie.read(model, error)) << error;
  EXPECT_EQ(sequence_rate(model, model.sessions[0]), (FrameRate{25, 1}));
  const Fixture ntsc{{sound("R", "R", 0, 1, 48000), camera("B", "B", 0, 1, 29.97),
                      camera("C", "C", 0, 1, 23.976), camera("D", "D", 0, 1, 29.97)}};
  ASSERT_TRUE(ntsc.read(model, error)) << error;
  EXPECT_EQ(sequence_rate(model, model.sessions[0]), (FrameRate{30000, 1001}));
  const Fixture none{{sound("R", "R", 0, 1, 48000)}};
  ASSERT_TRUE(none.read(model, error)) << error;
  EXPECT_EQ(sequence_rate(model, model.sessions[0]), (FrameRate{25, 1}));
}

// Our reading of a .otio timeline: each clip's place on its track, in
// seconds, from the durations of what precedes it.
struct OtioClip {
  std::string track;
  std::string kind;
  double position = 0.0;
  double length = 0.0;
  double rate = 0.0;
  // The same place as position, but as the undivided sum of the preceding duration values. For
  // sound this is a whole count of samples, which can be compared exactly.
  double positionUnits = 0.0;
  // Stays at 1 when the clip carries no time warp, which matches the speed of a clip that is not
  // warped.
  double timeScalar = 1.0;
  std::string url;
};

// Turns a value and rate pair into seconds, so 75 at rate 25 is 3.0. The optional outputs hand
// back the raw pair for checks that must not go through the division.
double rational_seconds(const JsonValue& time, double* rate = nullptr, double* value = nullptr) {
  EXPECT_EQ(find_member(time, "OTIO_SCHEMA")->string, "RationalTime.1");
  const double r = find_member(time, "rate")->number;
  const double v = find_member(time, "value")->number;
  if (rate) *rate = r;
  if (value) *value = v;
  return v / r;
}

// Walks from the timeline through its stack to each track's items. An item stores only its own
// duration, so its place is the sum of everything before it on that track, gaps included.
std::map<std::string, OtioClip> read_otio_timeline(const std::string& text) {
  JsonValue root;
  EXPECT_TRUE(parse_json(text, root));
  EXPECT_EQ(find_member(root, "OTIO_SCHEMA")->string, "Timeline.1");
  const JsonValue& stack = *find_member(root, "tracks");
  EXPECT_EQ(find_member(stack, "OTIO_SCHEMA")->string, "Stack.1");
  std::map<std::string, OtioClip> clips;
  for (const JsonValue& track : find_member(stack, "children")->array) {
    EXPECT_EQ(find_member(track, "OTIO_SCHEMA")->string, "Track.1");
    // Both sums start again for each track, since tracks run side by side from the session's
    // origin.
    double at = 0.0, units = 0.0;
    for (const JsonValue& item : find_member(track, "children")->array) {
      const std::string schema = find_member(item, "OTIO_SCHEMA")->string;
      const JsonValue& range = *find_member(item, "source_range");
      EXPECT_EQ(find_member(range, "OTIO_SCHEMA")->string, "TimeRange.1");
      double rate = 0.0, value = 0.0;
      const double length = rational_seconds(*find_member(range, "duration"), &rate, &value);
      if (schema == "Clip.1") {
        OtioClip clip;
        clip.track = find_member(track, "name")->string;
        clip.kind = find_member(track, "kind")->string;
        clip.position = at;
        clip.length = length;
        clip.rate = rate;
        clip.positionUnits = units;
        const JsonValue& reference = *find_member(item, "media_reference");
        EXPECT_EQ(find_member(reference, "OTIO_SCHEMA")->string, "ExternalReference.1");
        clip.url = find_member(reference, "target_url")->string;
        for (const JsonValue& effect : find_member(item, "effects")->array) {
          EXPECT_EQ(find_member(effect, "OTIO_SCHEMA")->string, "LinearTimeWarp.1");
          clip.timeScalar = find_member(effect, "time_scalar")->number;
        }
        // A camera clip appears on a video and on an audio track under one name, so the kind is
        // part of the key. Two clips sharing both would overwrite each other and lower the count
        // the test checks.
        clips[find_member(item, "name")->string + "/" + clip.kind] = clip;
      } else {
        EXPECT_EQ(schema, "Gap.1");
      }
      at += length;
      units += value;
    }
  }
  return clips;
}

TEST(OtioTimeline, ReadBackEveryClipWhereItWasPlaced) {
  ExportModel model;
  std::string error;
  const Fixture fixture{{camera("A 001 caf\xc3\xa9.mov", "Cam A", 100.0, 12.0, 29.97),
                         camera("A002.mov", "Cam A", 113.37, 6.0, 29.97, R"(,"drift":-800)"),
                         sound("ZOOM1.wav", "Rec", 99.123456, 40.0, 44100),
                         sound("late.wav", "Rec", 130.0, 4.0, 44100),
                         sound("memo.wav", "Memo", 101.0, 3.0, 48000, "unsynced")}};
  ASSERT_TRUE(fixture.read(model, error)) << error;
  const auto clips = read_otio_timeline(write_otio_timeline(model, model.sessions[0], "Shoot"));
  ASSERT_EQ(clips.size(), 6u);  // two pictures, four sounds; the unsynced memo is on no track
  const double frame = 1001.0 / 30000.0;
  for (const auto& [key, clip] : clips) {
    // The key is split at its first slash, so the clip ids in this test must not contain one.
    const std::string id = key.substr(0, key.find('/'));
    const ExportClip& source = *std::find_if(model.clips.begin(), model.clips.end(),
                                             [&](const ExportClip& c) { return c.id == id; });
    const double placed = source.start - model.sessions[0].origin;
    SCOPED_TRACE(key);
    if (clip.kind == "Video") {
      EXPECT_NEAR(clip.rate, 30000.0 / 1001.0, 1e-12);
      // Half a frame is the most that rounding to the nearest frame can cost. It holds for every
      // clip on the track, so the rounding of one item must not add to that of the next.
      EXPECT_LE(std::fabs(clip.position - placed), frame / 2);
      EXPECT_LE(std::fabs(clip.length - source.timeline_duration()), frame / 2);
    } else {
      // Sound is placed on its device's own sample grid, to the nearest sample.
      EXPECT_EQ(clip.rate, source.media.audioRate);
      // late.wav lies 30.876544 seconds after the origin, which at 44100 is 1361655.59 samples, so
      // the items before it must add up to exactly 1361656.
      EXPECT_EQ(clip.positionUnits, std::llround(placed * source.media.audioRate));
      EXPECT_LE(std::fabs(clip.length - source.timeline_duration()), 0.5 / source.media.audioRate);
    }
    EXPECT_DOUBLE_EQ(clip.timeScalar, source.speed());
  }
  // A drift of -800 ppm shortens the six seconds by 4.8 ms, more than a tenth of a frame, so the
  // clip is warped. It has to play slightly faster, about 1.0008 times, to fit the shorter span.
  EXPECT_EQ(clips.at("A002.mov/Video").timeScalar, 1.0 / (1.0 - 800e-6));
  EXPECT_EQ(clips.at("A 001 caf\xc3\xa9.mov/Audio").url, "file:///shoot/A%20001%20caf%C3%A9.mov");

  JsonValue unsynced;
  // Clips without a known place are written as a plain collection instead of a timeline, each with
  // its full duration as its range.
  ASSERT_TRUE(parse_json(write_otio_unsynced(model), unsynced));
  EXPECT_EQ(find_member(unsynced, "OTIO_SCHEMA")->string, "SerializableCollection.1");
  EXPECT_EQ(find_member(unsynced, "name")->string, "Unsynced");
  const auto& children = find_member(unsynced, "children")->array;
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(find_member(children[0], "name")->string, "memo.wav");
  EXPECT_EQ(rational_seconds(*find_member(*find_member(children[0], "source_range"), "duration")), 3.0);
}

}  // namespace
}  // namespace velmo
