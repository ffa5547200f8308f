// The result from the pipeline's tables and its document byte for byte:
// number and string writers, key order, scores, envelopes, the refined
// mode's keys and totals; and the document read back as `velmo export`
// reads it.
#include "timeline/result_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "result/result_document.h"
#include "result/result_reader.h"
#include "timeline/run_clock.h"

namespace velmo {
namespace {

// One clip of each status goes through build_result and result_document, and the text is compared
// whole up to the elapsed seconds, which differ from run to run. The same tables are then built
// again with refinement rows, to check the keys these add.
TEST(ResultDocument, KeysInOrderWithScoresOnlyForSyncedClips) {
  const std::vector<ClipInput> clips{
      {"a\"1", "C:\\x\\a.mov", "cam 1"}, {"b", "b.wav", ""}, {"c", "c.wav", "rec"}};
  std::vector<ClipAudio> audio(3);
  // The envelope has one value for each whole block of 200 samples and drops the remainder: 450
  // samples give two values, 199 give none and 200 give one. A silent block is written as -100.
  audio[0].signal.assign(450, 0.0f);  // two whole blocks of silence
  audio[0].media = {true, 29.97, 1920, 1080, 2, 48000};
  audio[1].signal.assign(199, 0.5f);  // no whole block
  audio[2].signal.assign(200, 0.0f);
  audio[2].media.audioRate = 44100;
  std::vector<ClipPlacement> table(3);
  // The last three values are session, sessionStart and start; the third clip's 1/3 and -2 would
  // show the two starts swapped. Scores 40 and 55 belong to clips that are not synced, so the
  // document must write 0 for them.
  table[0] = {0, 0, 23.7f, 12.0, ClipStatus::synced, 1, 0.5, 0.5};
  table[1] = {0, 0, 40.0f, 0.1, ClipStatus::placedByTime, 2, 0, 31.5};
  table[2] = {2, 0, 55.0f, 1e15, ClipStatus::unsynced, 1, 1.0 / 3.0, -2.0};

  const std::vector<ClipFacts> facts(3);
  const std::string document =
      result_document(build_result(clips, audio, table, 2, facts, monotonic_nanoseconds()));
  // Numbers carry at most fifteen significant digits: 23.7f widened to double reads
  // 23.7000007629395, 12.0 loses its point, and 1e15, which needs sixteen digits, turns to
  // exponent form. failedCount is 2 because placedByTime counts as failed along with unsynced.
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
  // Fatal on a mismatch, since the substr that follows throws when the document is shorter than
  // the expected text.
  ASSERT_EQ(document.substr(0, expected.size()), expected);
  const std::string seconds = document.substr(expected.size());
  ASSERT_GE(seconds.size(), 2u);
  EXPECT_EQ(seconds.back(), '}');
  char* end = nullptr;
  const double value = std::strtod(seconds.c_str(), &end);
  // The number must end exactly at the closing brace, so nothing else can follow the seconds.
  EXPECT_EQ(end, seconds.c_str() + seconds.size() - 1);
  EXPECT_GE(value, 0.0);

  // The refined mode's keys close each entry, in this order.
  const std::vector<ClipRefinement> refinement{{1, 0.25, -3.5}, {2, 0, 0}, {3, 1e-7, 12}};
  const std::string refined =
      result_document(build_result(clips, audio, table, 2, facts, monotonic_nanoseconds(), &refinement));
  // The match runs on into the next clip's id, which proves that drift is the entry's last key.
  EXPECT_NE(refined.find(R"("envelope":[-100,-100],"group":1,"residual":0.25,"drift":-3.5},{"id":"b")"),
            std::string::npos)
      << refined;
  EXPECT_NE(refined.find(R"("envelope":[-100],"group":3,"residual":1e-07,"drift":12}])"), std::string::npos)
      << refined;
}

// What the timelines need comes back from the document as the run gave it.
TEST(ResultDocument, ReadBackGivesTheClipsAgain) {
  const std::vector<ClipInput> clips{{"a", "/s/a.mov", "cam"}, {"b", "b.wav", "rec"}};
  std::vector<ClipAudio> audio(2);
  audio[0].media = {true, 29.97, 1920, 1080, 2, 48000};
  audio[1].media = {false, 0, 0, 0, 1, 44100};
  std::vector<ClipPlacement> table(2);
  table[0] = {0, 0, 23.7f, 12.0, ClipStatus::synced, 1, 0.5, 0.5};
  table[1] = {1, 0, 0.0f, 0.1, ClipStatus::unsynced, 0, 0, 0};
  // A third does not survive fifteen digits, so this drift is compared with a tolerance, unlike
  // the other numbers.
  const std::vector<ClipRefinement> refinement{{1, 0.25, 1.0 / 3.0}, {2, 0, 0}};
  const SyncResult run =
      build_result(clips, audio, table, 1, std::vector<ClipFacts>(2), monotonic_nanoseconds(), &refinement);
  // The reader takes the request along with the document, so it lists the same ids, paths and
  // devices in the run's order.
  const std::string request = R"({"clips":[{"id":"a","path":"/s/a.mov","device":"cam"},)"
                              R"({"id":"b","path":"b.wav","device":"rec"}]})";
  SyncResult read;
  std::string error;
  ASSERT_TRUE(read_result_document(result_document(run), request, read, error)) << error;
  ASSERT_EQ(read.clips.size(), 2u);
  for (std::size_t c = 0; c < 2; ++c) {
    const ResultClip& want = run.clips[c];
    const ResultClip& got = read.clips[c];
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.path, want.path);
    EXPECT_EQ(got.device, want.device);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.session, want.session);
    // Exact equality holds for these doubles because 0.5, 12, 0.1 and 29.97 are short decimals,
    // which fifteen digits bring back to the same value.
    EXPECT_EQ(got.start, want.start);
    EXPECT_EQ(got.duration, want.duration);
    EXPECT_EQ(got.media.hasVideo, want.media.hasVideo);
    EXPECT_EQ(got.media.fps, want.media.fps);
    EXPECT_EQ(got.media.width, want.media.width);
    EXPECT_EQ(got.media.audioChannels, want.media.audioChannels);
    EXPECT_EQ(got.media.audioRate, want.media.audioRate);
    EXPECT_EQ(got.residualMs, want.residualMs);
  }
  // The document keeps fifteen digits.
  EXPECT_NEAR(*read.clips[0].driftPpm, 1.0 / 3.0, 1e-15);
}

TEST(ResultDocument, SecondsCountFromTheRunsStart) {
  const std::vector<ClipInput> clips{{"a", "a.wav", "d"}};
  const std::vector<ClipAudio> audio(1);
  const std::vector<ClipPlacement> table(1);
  // A start 2.5 s ago shows as at least 2.5 s.
  const std::string document = result_document(build_result(clips, audio, table, 1, std::vector<ClipFacts>(1),
                                                            monotonic_nanoseconds() - 2500000000LL));
  const std::size_t at = document.find("\"seconds\":");
  ASSERT_NE(at, std::string::npos);
  // The offset 10 is the length of the quoted key with its colon, so parsing starts at the
  // number's first character. The upper bound catches a wrong unit: milliseconds would read 2500.
  const double seconds = std::strtod(document.c_str() + at + 10, nullptr);
  EXPECT_GE(seconds, 2.5);
  EXPECT_LT(seconds, 100.0);
}

}  // namespace
}  // namespace velmo
