// A sound heard again minutes later leaves a pair undecided on sound; the
// devices' clocks settle it only where they read its best and no rival.
#include "timeline/clock_settled_pairs.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

ClipAudio clocked(double clockStart) {
  ClipAudio a;
  a.hasClock = true;
  a.clockStart = clockStart;
  return a;
}

TEST(ClockSettledPairs, TheClocksChooseOnlyBetweenPeaksFarApart) {
  const ClipAudio unclocked;
  const struct {
    const char* name;
    ClipAudio second;  // the first clip's clock reads 1000
    double rival;
    bool settled;
  } cases[] = {
      {"clocks 1.2 s off the best, the repeat 3 minutes away", clocked(1011.2), 190.0, true},
      {"clocks 2.4 s off the best, the rival 9.4 s from their reading", clocked(1007.6), 17.0, false},
      {"clocks 4 s off the best: they read neither", clocked(1014.0), 190.0, false},
      {"the clocks read the rival, not the best", clocked(1190.0), 190.0, false},
      {"no clock on the second clip", unclocked, 190.0, false},
  };
  for (const auto& c : cases) {
    PairCandidates p;
    p.first = 0;
    p.second = 1;
    p.best = {10.0, 100.0f};
    p.rivals = {{c.rival, 90.0f}};
    std::vector<PairCandidates> pairs{p};
    settle_by_clocks({clocked(1000.0), c.second}, pairs);
    EXPECT_EQ(!pairs[0].ambiguous(), c.settled) << c.name;
    EXPECT_EQ(pairs[0].best.offset, 10.0) << c.name;
  }
}

}  // namespace
}  // namespace velmo
