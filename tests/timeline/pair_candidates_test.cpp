// What a pair's peaks make of it: a distant peak nearly as high as the best
// (a loop, a repeated sound) leaves it undecided; peaks beside the best are
// its cluster of reflections, the weakest of them faint.
#include "timeline/pair_candidates.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

PeakCandidate peak(double seconds, float score) {
  PeakCandidate p;
  p.lag = seconds * 2000.0;
  p.peakLag = static_cast<std::int64_t>(p.lag);
  p.score = score;
  return p;
}

TEST(PairCandidates, ADistantPeakNearlyAsHighLeavesThePairUndecided) {
  const struct {
    const char* name;
    PeakCandidate other;
    bool ambiguous;
    std::size_t echoes;
    std::size_t faint;
  } cases[] = {
      // a loop one bar (2.5 s) away at 0.75 of the best: the music alone
      // cannot say which bar is which
      {"a bar away, three quarters as high", peak(12.5, 75.0f), true, 0, 0},
      {"a bar away, two thirds as high", peak(12.5, 66.0f), false, 0, 0},
      {"a reflection 8 ms later, as high", peak(10.008, 99.0f), false, 1, 0},
      {"a reflection 8 ms later, a third as high", peak(10.008, 33.0f), false, 0, 1},
      {"a reflection 8 ms later, a fifth as high", peak(10.008, 20.0f), false, 0, 0},
  };
  for (const auto& c : cases) {
    const PairCandidates p = candidates_of(PairPeaks{0, 1, {peak(10.0, 100.0f), c.other}}, 15.0f);
    EXPECT_EQ(p.ambiguous(), c.ambiguous) << c.name;
    EXPECT_EQ(p.echoes.size(), c.echoes) << c.name;
    EXPECT_EQ(p.faint.size(), c.faint) << c.name;
    EXPECT_EQ(p.decides(), !c.ambiguous) << c.name;
  }
}

}  // namespace
}  // namespace velmo
