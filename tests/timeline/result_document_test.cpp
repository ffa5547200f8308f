// The result document byte for byte: number and string writers, key order,
// scores, envelopes and totals.
#include "timeline/result_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "timeline/run_clock.h"

namespace velmo {
namespace {

// Covers the three statuses in a single document. Everything before the value of seconds is fixed
// by the tables and compared byte for byte; the elapsed time can only be checked for its form and
// sign.
TEST(ResultDocument, KeysInOrderWithScoresOnlyForSyncedClips) {
  const std::vector<ClipInput> clips{
      {"a\"1", "C:\\x\\a.mov", "cam 1"}, {"b", "b.wav", ""}, {"c", "c.wav", "rec"}};
  std::vector<ClipAudio> audio(3);
  audio[0].signal.assign(450, 0.0f);  // two whole blocks of silence
  audio[0].media = {true, 29.97, 1920, 1080, 2, 48000};
  audio[1].signal.assign(199, 0.5f);  // no whole block
  // Exactly one block: the shortest signal that still gives an envelope value, one sample more
  // than the clip before it.
  audio[2].signal.assign(200, 0.0f);
  audio[2].media.audioRate = 44100;
  std::vector<ClipPlacement> table(3);
  // A score of 40 with a status other than synced: the status decides, and the document shows 0.
  table[0] = {0, 0, 23.7f, 12.0, ClipStatus::synced, 1, 0.5, 0.5};
  table[1] = {0, 0, 40.0f, 0.1, ClipStatus::placedByTime, 2, 0, 31.5};
  table[2] = {2, 0, 55.0f, 1e15, ClipStatus::unsynced, 1, 1.0 / 3.0, -2.0};

  const std::string document = build_result_document(clips, audio, table, 2, monotonic_nanoseconds());
  // The raw strings spell the JSON escapes as they stand in the document, so a quote in an id
  // appears with its backslash and each backslash of a path appears twice.
  const std::string expected =
      R"({"clips":[)"
      R"({"id":"a\"1","path":"C:\\x\\a.mov","device":"cam 1","start":0.5,"session":1,"sessionStart":0.5,)"
      R"("duration":12,"status":"synced","score":23.7000007629395,"hasVideo":true,)"
      R"("media":{"fps":29.97,"width":1920,"height":1080,"audioChannels":2,"audioRate":48000},)"
      R"("envelope":[-100,-100]},)"
      R"({"id":"b","path":"b.wav","device":"","start":31.5,"session":2,"sessionStart":0,)"
      R"("duration":0.1,"status":"placedByTime","score":0,"hasVideo":false,)"
      R"("media":{"fps":0,"width":0,"height":0,"audioChannels":0,"audioRate":0},"envelope":[]},)"
      R"({"id":"c","path":"c.wav","device":"rec","start":-2,"session":1,"sessionStart":0.333333333333333,)"
      R"("duration":1e+15,"status":"unsynced","score":0,"hasVideo":false,)"
      R"("media":{"fps":0,"width":0,"height":0,"audioChannels":0,"audioRate":44100},"envelope":[-100]})"
      R"(],"sessionCount":2,"syncedCount":1,"failedCount":2,"seconds":)";
  ASSERT_EQ(document.substr(0, expected.size()), expected);
  const std::string seconds = document.substr(expected.size());
  // At least one digit and the closing brace; back() on an empty string would be undefined.
  ASSERT_GE(seconds.size(), 2u);
  EXPECT_EQ(seconds.back(), '}');
  char* end = nullptr;
  const double value = std::strtod(seconds.c_str(), &end);
  EXPECT_EQ(end, seconds.c_str() + seconds.size() - 1);
  EXPECT_GE(value, 0.0);
}

TEST(ResultDocument, SecondsCountFromTheRunsStart) {
  // Default audio and placement are enough here, as only the seconds are looked at.
  const std::vector<ClipInput> clips{{"a", "a.wav", "d"}};
  const std::vector<ClipAudio> audio(1);
  const std::vector<ClipPlacement> table(1);
  // A start 2.5 s ago shows as at least 2.5 s.
  const std::string document =
      build_result_document(clips, audio, table, 1, monotonic_nanoseconds() - 2500000000LL);
  const std::size_t at = document.find("\"seconds\":");
  ASSERT_NE(at, std::string::npos);
  const double seconds = std::strtod(document.c_str() + at + 10, nullptr);
  // The lower bound is strict because the clock is monotonic and the start is taken before the
  // document is built, so the elapsed time cannot fall under 2.5 s.
  EXPECT_GE(seconds, 2.5);
  EXPECT_LT(seconds, 100.0);
}

}  // namespace
}  // namespace velmo
