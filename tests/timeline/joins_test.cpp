// Joins over hand-made match lists: which matches merge groups, where the
// clips land, which scores stick, and the debug line of every decision.
#include "timeline/joins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmo {
namespace {

struct Clip {
  std::string id;
  std::string device;
  double duration;
};

struct Outcome {
  std::vector<ClipInput> clips;
  std::vector<ClipPlacement> table;
  std::string debug;  // the debug lines, CR LF ended
};

Outcome join(const std::vector<Clip>& shoot, std::vector<PairMatch> matches, SyncOptions options = {}) {
  Outcome run;
  std::vector<ClipAudio> audio(shoot.size());
  for (std::size_t c = 0; c < shoot.size(); ++c) {
    run.clips.push_back({shoot[c].id, shoot[c].id + ".mov", shoot[c].device});
    audio[c].duration = shoot[c].duration;
  }
  run.table = initial_placements(audio);
  testing::internal::CaptureStderr();
  join_clips(matches, run.clips, options, run.table, true);
  run.debug = testing::internal::GetCapturedStderr();
  return run;
}

PairMatch match(std::uint64_t first, std::uint64_t second, double offset, float score) {
  return {first, second, offset, score};
}

TEST(Joins, NoMatchesLeaveEveryClipAlone) {
  const Outcome run = join({{"a", "cam1", 10}, {"b", "cam2", 20}}, {});
  for (std::uint64_t c = 0; c < 2; ++c) {
    EXPECT_EQ(run.table[c].group, c);
    EXPECT_EQ(run.table[c].offset, 0.0);
    EXPECT_EQ(run.table[c].bestScore, 0.0f);
  }
  EXPECT_EQ(run.debug, "");
}

TEST(Joins, ConsistentTriangleJoinsTwiceAndPassesOverTheThird) {
  // Listed worst first: the joins take them best first.
  const Outcome run = join({{"a", "cam1", 100}, {"b", "cam2", 100}, {"c", "cam3", 100}},
                           {match(0, 2, 5.0, 30.0f), match(1, 2, 3.0, 40.9f), match(0, 1, 2.0, 50.0f)});
  EXPECT_EQ(run.debug, "join: a <-> b score 50\r\njoin: b <-> c score 40\r\n");
  for (std::uint64_t c = 0; c < 3; ++c) EXPECT_EQ(run.table[c].group, 0u) << c;
  EXPECT_EQ(run.table[0].offset, 0.0);
  EXPECT_EQ(run.table[1].offset, 2.0);
  EXPECT_EQ(run.table[2].offset, 5.0);
  // Only the two clips of each accepted match take its score.
  EXPECT_EQ(run.table[0].bestScore, 50.0f);
  EXPECT_EQ(run.table[1].bestScore, 50.0f);
  EXPECT_EQ(run.table[2].bestScore, 40.9f);
}

TEST(Joins, TheFirstClipsGroupAbsorbsTheOther) {
  // a and b form a group; then single c, as first, takes that whole group in,
  // and a later match of b with d compares against c as representative.
  const Outcome run = join({{"a", "cam1", 100}, {"b", "cam2", 100}, {"c", "cam3", 100}, {"d", "cam4", 100}},
                           {match(0, 1, -4.0, 60.0f), match(2, 0, 1.5, 50.0f), match(1, 3, 0.25, 40.0f)});
  EXPECT_EQ(run.debug, "join: a <-> b score 60\r\njoin: c <-> a score 50\r\njoin: b <-> d score 40\r\n");
  for (std::uint64_t c = 0; c < 4; ++c) EXPECT_EQ(run.table[c].group, 2u) << c;
  EXPECT_EQ(run.table[2].offset, 0.0);
  EXPECT_EQ(run.table[0].offset, 1.5);
  EXPECT_EQ(run.table[1].offset, -2.5);
  EXPECT_EQ(run.table[3].offset, -2.25);
}

// Group A is clip 0 joined with one more clip per score of scoresA, group B
// the next clip joined likewise by scoresB; then the last clips of the two
// groups match with crossScore.
struct WeakJoinOutcome {
  Outcome run;
  std::uint64_t firstB, lastB;
};

WeakJoinOutcome weak_join_case(const std::vector<float>& scoresA, const std::vector<float>& scoresB,
                               float crossScore) {
  const std::uint64_t firstB = scoresA.size() + 1, lastB = firstB + scoresB.size();
  std::vector<Clip> clips;
  for (std::uint64_t c = 0; c <= lastB; ++c)
    clips.push_back({"c" + std::to_string(c), "dev" + std::to_string(c), 10});
  std::vector<PairMatch> matches;
  for (std::size_t i = 0; i < scoresA.size(); ++i) matches.push_back(match(0, i + 1, 0.0, scoresA[i]));
  for (std::size_t i = 0; i < scoresB.size(); ++i)
    matches.push_back(match(firstB, firstB + i + 1, 0.0, scoresB[i]));
  matches.push_back(match(firstB - 1, lastB, 0.0, crossScore));
  return {join(clips, matches), firstB, lastB};
}

TEST(Joins, WeakJoinNeedsRatioOfTheSmallerMedian) {
  struct Case {
    const char* name;
    std::vector<float> scoresA, scoresB;
    float cross;
    std::string lastLine;
  };
  const Case cases[] = {
      // Medians 80 (of 70, 80, 90) and 120 (upper middle of 100, 120): need 0.35 x 80 = 28.
      {"below need", {80, 90, 70}, {100, 120}, 25.0f, "skip (weak join, needs 28): c3 <-> c6 score 25\r\n"},
      {"at need", {80, 90, 70}, {100, 120}, 28.0f, "join: c3 <-> c6 score 28\r\n"},
      // Even length takes the upper middle: 20 and 60 give 60, need 21.
      {"even length", {20, 60}, {100, 100}, 19.0f, "skip (weak join, needs 21): c2 <-> c5 score 19\r\n"},
  };
  for (const Case& c : cases) {
    const WeakJoinOutcome w = weak_join_case(c.scoresA, c.scoresB, c.cross);
    const bool joined = c.lastLine.rfind("join:", 0) == 0;
    EXPECT_EQ(w.run.table[w.lastB].group, joined ? 0u : w.firstB) << c.name;
    const std::string& log = w.run.debug;
    ASSERT_GE(log.size(), c.lastLine.size()) << c.name;
    EXPECT_EQ(log.substr(log.size() - c.lastLine.size()), c.lastLine) << c.name << "\n" << log;
  }
}

TEST(Joins, ASingleClipIsNeverAWeakJoin) {
  const Outcome run = join({{"a", "cam1", 10}, {"b", "cam2", 10}, {"c", "cam3", 10}, {"d", "cam4", 10}},
                           {match(0, 1, 0.0, 100.0f), match(0, 2, 0.0, 100.0f), match(1, 3, 0.0, 1.0f)});
  EXPECT_EQ(run.table[3].group, 0u);
  EXPECT_EQ(run.table[3].bestScore, 1.0f);
}

TEST(Joins, SameDeviceOverlapBeyondToleranceIsRefused) {
  // x (cam1) sits at 0 in the recorder's group; y (cam1) would land at `at`.
  struct Case {
    double at;
    bool joined;
  };
  const Case cases[] = {{59.5, true},  {59.0, true},  {58.5, false},
                        {120.0, true}, {-59.5, true}, {-58.5, false}};
  for (const Case& c : cases) {
    const Outcome run = join({{"r", "rec", 300}, {"x", "cam1", 60}, {"y", "cam1", 60}},
                             {match(0, 1, 0.0, 50.0f), match(0, 2, c.at, 40.0f)});
    EXPECT_EQ(run.table[2].group, c.joined ? 0u : 2u) << c.at;
    EXPECT_EQ(run.table[2].offset, c.joined ? c.at : 0.0) << c.at;
    EXPECT_EQ(run.table[2].bestScore, c.joined ? 40.0f : 0.0f) << c.at;
    EXPECT_EQ(run.table[0].bestScore, 50.0f) << c.at;
    const std::string last =
        c.joined ? "join: r <-> y score 40\r\n" : "skip (same-device overlap): r <-> y score 40\r\n";
    EXPECT_EQ(run.debug, "join: r <-> x score 50\r\n" + last) << c.at;
  }
}

// Two copies of one file on one device both match the third clip equally
// well; only one of them can take that place. The pair of lower clip
// indices joins, in whatever order the matches were recorded.
TEST(Joins, EqualScoresJoinInClipOrder) {
  const std::vector<Clip> shoot{{"copy1", "cam1", 60}, {"copy2", "cam1", 60}, {"rec", "cam2", 60}};
  for (const auto& matches : {std::vector<PairMatch>{match(1, 2, 0.0, 80.0f), match(0, 2, 0.0, 80.0f)},
                              std::vector<PairMatch>{match(0, 2, 0.0, 80.0f), match(1, 2, 0.0, 80.0f)}}) {
    const Outcome run = join(shoot, matches);
    EXPECT_EQ(run.debug,
              "join: copy1 <-> rec score 80\r\nskip (same-device overlap): copy2 <-> rec score 80\r\n");
    EXPECT_EQ(run.table[2].group, run.table[0].group);
    EXPECT_NE(run.table[1].group, run.table[0].group);
  }
}

TEST(Joins, DebugLogIsSilentWithoutTheFlag) {
  std::vector<ClipInput> clips{{"a", "a.mov", "cam1"}, {"b", "b.mov", "cam2"}};
  std::vector<ClipAudio> audio(2);
  std::vector<ClipPlacement> table = initial_placements(audio);
  std::vector<PairMatch> matches{match(0, 1, 1.0, 30.0f)};
  testing::internal::CaptureStderr();
  join_clips(matches, clips, SyncOptions{}, table, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(table[1].group, 0u);
}

}  // namespace
}  // namespace velmo
