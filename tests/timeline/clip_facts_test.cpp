// What the pipeline tells a person beyond the document: how many of a
// clip's pairs reached minScore, and which synced groups a camera clock put
// into their session rather than their sound.
#include <gtest/gtest.h>

#include "timeline/clip_facts.h"

namespace velmo {
namespace {

ClipPlacement placed(std::uint64_t group, std::int32_t session, double duration, ClipStatus status) {
  ClipPlacement p;
  p.group = group;
  p.session = session;
  p.duration = duration;
  p.status = status;
  return p;
}

TEST(ClipFacts, MatchesAndGroupsPlacedByClock) {
  ClipAudio long_enough;
  long_enough.signal.assign(kMinPairSamples, 0.5f);
  const std::vector<ClipAudio> audio(7, long_enough);
  // Session 1: the founder (0, 1) and a group of as many clips but shorter
  // (2, 3) that joined it by clock, and a single placed by clock (4).
  // Session 2: one group (5, 6) alone, its own founder.
  const std::vector<ClipPlacement> table = {
      placed(0, 1, 60.0, ClipStatus::synced),       placed(0, 1, 60.0, ClipStatus::synced),
      placed(2, 1, 30.0, ClipStatus::synced),       placed(2, 1, 30.0, ClipStatus::synced),
      placed(4, 1, 30.0, ClipStatus::placedByTime), placed(5, 2, 10.0, ClipStatus::synced),
      placed(5, 2, 10.0, ClipStatus::synced)};
  const std::vector<PairTask> pairs = {{0, 1, 16}, {0, 2, 16}, {1, 2, 16}, {2, 3, 16}, {5, 6, 16}};
  // A score equal to minScore counts as reaching it.
  const std::vector<PairMatch> scored = {
      {0, 1, 0.0, 200.0f}, {0, 2, 0.0, 15.0f}, {1, 2, 0.0, 14.9f}, {2, 3, 0.0, 40.0f}, {5, 6, 0.0, 20.0f}};
  const std::vector<ClipFacts> facts = clip_facts(pairs, scored, audio, 15.0f, table);
  const std::uint32_t matches[] = {2, 1, 2, 1, 0, 1, 1};
  const bool byClock[] = {false, false, true, true, false, false, false};
  for (std::size_t c = 0; c < facts.size(); ++c) {
    EXPECT_EQ(facts[c].matches, matches[c]) << c;
    EXPECT_EQ(facts[c].groupPlacedByClock, byClock[c]) << c;
  }
}

}  // namespace
}  // namespace velmo
