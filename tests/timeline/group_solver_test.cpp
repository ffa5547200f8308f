#include "timeline/group_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace velmo {
namespace {

TEST(GroupSolver, ConsistentPairsGiveTheirOffsetsExactly) {
  // Four clips, every pair measured without error.
  const double truth[] = {0.0, 12.25, -3.5, 40.0};
  std::vector<PairRelation> relations;
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = i + 1; j < 4; ++j) relations.push_back({i, j, truth[j] - truth[i], 10.0 + i + j});
  const GroupSolution s = solve_group(4, relations, 0.001);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(s.values[k], truth[k], 1e-12) << k;
  for (bool used : s.used) EXPECT_TRUE(used);
}

TEST(GroupSolver, OneBadPairCannotMoveAPinnedClip) {
  // Clip 3 is pinned by three pairs; one strong pair says 20.8 ms later (a
  // reflection) and is dropped, the others decide.
  const struct {
    const char* name;
    double badWeight;
  } cases[] = {{"bad pair weaker", 5.0}, {"bad pair stronger than each good one", 100.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PairRelation> relations = {
        {0, 1, 1.0, 100.0}, {1, 2, 1.0, 100.0}, {0, 2, 2.0, 100.0},
        {0, 3, 5.0, 60.0},  {1, 3, 4.0, 60.0},  {2, 3, 3.0 + 0.0208, c.badWeight},
    };
    const GroupSolution s = solve_group(4, relations, 0.001);
    EXPECT_NEAR(s.values[3], 5.0, 1e-9);
    EXPECT_FALSE(s.used[5]);
    EXPECT_NEAR(s.residuals[5], 0.0208, 1e-9);
    const std::vector<double> worst = worst_residuals(4, relations, s);
    EXPECT_NEAR(worst[3], 0.0, 1e-9);  // the dropped pair no longer counts
  }
}

TEST(GroupSolver, APairThatAloneTiesAClipStays) {
  // Clip 2 hangs on one pair: however far off, it cannot be checked, so it
  // places the clip; the noisy triangle of 0 and 1 shares its error.
  const std::vector<PairRelation> relations = {{0, 1, 1.0, 10.0}, {0, 1, 1.004, 10.0}, {1, 2, 7.0, 1.0}};
  const GroupSolution s = solve_group(3, relations, 0.001);
  EXPECT_TRUE(s.used[2]);
  EXPECT_NEAR(s.values[2] - s.values[1], 7.0, 1e-12);
  // The two measurements of one pair disagree by 4 ms; one of them goes.
  EXPECT_NE(s.used[0], s.used[1]);
}

TEST(GroupSolver, ASecondReadingReplacesTheFirstWhereMorePairsThenAgree) {
  // Clips 1 and 2 sit 10 and 15 s after clip 0; the pair of 0 and 2, the
  // strongest, was read 8 ms early, with 15 s as its second reading.
  const struct {
    const char* name;
    std::vector<PairRelation> relations;
    std::vector<std::optional<double>> second;
    double clip2;
    std::size_t dropped;
  } cases[] = {
      {"the second reading agrees with the other pairs: taken",
       {{0, 1, 10.0, 5.0}, {1, 2, 5.0, 5.0}, {0, 2, 14.992, 9.0}},
       {std::nullopt, std::nullopt, 15.0},
       15.0,
       0},
      {"a second reading that agrees no better: the first stays",
       {{0, 1, 10.0, 5.0}, {1, 2, 5.0, 5.0}, {0, 2, 14.992, 9.0}},
       {std::nullopt, std::nullopt, 14.984},
       14.992,
       1},
      {"nothing disagrees: the first reading stays",
       {{0, 1, 10.0, 5.0}, {1, 2, 4.992, 5.0}},
       {std::nullopt, 5.0},
       14.992,
       0},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    const GroupSolution s = solve_group_with_second_readings(3, c.relations, c.second, 0.001);
    EXPECT_NEAR(s.values[2], c.clip2, 1e-9);
    EXPECT_EQ(static_cast<std::size_t>(std::count(s.used.begin(), s.used.end(), false)), c.dropped);
  }
}

TEST(GroupSolver, TheSameInputGivesTheSameBits) {
  std::vector<PairRelation> relations;
  for (std::size_t i = 0; i < 30; ++i)
    for (std::size_t j = i + 1; j < 30; j += 3)
      relations.push_back({i, j,
                           std::sin(static_cast<double>(j)) - std::sin(static_cast<double>(i)) +
                               1e-4 * std::cos(static_cast<double>(i * j)),
                           1.0 + static_cast<double>(i % 7)});
  const GroupSolution a = solve_group(30, relations, 0.001);
  const GroupSolution b = solve_group(30, relations, 0.001);
  EXPECT_EQ(a.values, b.values);
  EXPECT_EQ(a.used, b.used);
}

}  // namespace
}  // namespace velmo
