// A clip one device's match put in its group, where two other devices'
// pairs agree it belongs elsewhere: the match is refused, and only then.
#include "timeline/sound_contradicted_pairs.h"

#include <gtest/gtest.h>

#include <string>

namespace velmo {
namespace {

// A pair whose best peak puts clip `second` at `at` seconds on the group's
// timeline, its first clip standing at `from`.
PairCandidates pair(std::uint64_t first, std::uint64_t second, double from, double at,
                    bool ambiguous = false) {
  PairCandidates p;
  p.first = first;
  p.second = second;
  p.best = {at - from, 100.0f};
  if (ambiguous) p.rivals = {{at - from + 40.0, 90.0f}};
  return p;
}

TEST(SoundContradictedPairs, OneDevicesMatchGivesWayToTwoOthersAgreeingElsewhere) {
  // Clip 0 stands at 100 s, held there by clip 1's match; clips 2 and 3 put
  // it at 50 s. Clip 4 stands at 60 s; every clip is 30 s long.
  struct Case {
    const char* name;
    std::vector<std::string> devices;  // of clips 0 to 4
    std::vector<PairCandidates> extra;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"two other devices agree elsewhere", {"a", "b", "c", "d", "e"}, {}, true},
      {"a second device holds it too", {"a", "b", "c", "d", "e"}, {pair(4, 0, 60.0, 100.0)}, false},
      {"the two elsewhere are one device", {"a", "b", "c", "c", "e"}, {}, false},
      {"one elsewhere is the holding device", {"a", "b", "c", "b", "e"}, {}, false},
      {"its own device records there already", {"a", "b", "c", "d", "a"}, {}, false},
  };
  for (const Case& c : cases) {
    std::vector<ClipInput> clips;
    for (std::size_t k = 0; k < 5; ++k) clips.push_back({"c" + std::to_string(k), "c.wav", c.devices[k]});
    std::vector<ClipPlacement> table(5);
    const double offsets[] = {100.0, 90.0, 40.0, 45.0, 60.0};
    for (std::size_t k = 0; k < 5; ++k) {
      table[k].group = 1;
      table[k].offset = offsets[k];
      table[k].duration = 30.0;
    }
    std::vector<PairCandidates> pairs = {pair(1, 0, 90.0, 100.0), pair(2, 0, 40.0, 50.0),
                                         pair(3, 0, 45.0, 50.0)};
    pairs.insert(pairs.end(), c.extra.begin(), c.extra.end());
    const std::vector<ClipPair> refused = sound_contradicted_pairs(pairs, clips, table, 0.0, false);
    ASSERT_EQ(refused.size(), c.refused ? 1u : 0u) << c.name;
    if (c.refused) {
      EXPECT_EQ(refused[0].first, 0u);
      EXPECT_EQ(refused[0].second, 1u);
    }
  }
}

TEST(SoundContradictedPairs, AmbiguousPairsAndOtherGroupsSayNothing) {
  std::vector<ClipInput> clips;
  for (std::size_t k = 0; k < 4; ++k)
    clips.push_back({"c" + std::to_string(k), "c.wav", "device " + std::to_string(k)});
  std::vector<ClipPlacement> table(4);
  for (ClipPlacement& p : table) {
    p.group = 1;
    p.duration = 30.0;
  }
  table[0].offset = 100.0;
  table[1].offset = 90.0;
  table[2].offset = 40.0;
  table[3].offset = 45.0;
  std::vector<PairCandidates> pairs = {pair(1, 0, 90.0, 100.0), pair(2, 0, 40.0, 50.0, true),
                                       pair(3, 0, 45.0, 50.0)};
  EXPECT_TRUE(sound_contradicted_pairs(pairs, clips, table, 0.0, false).empty()) << "an ambiguous pair";
  pairs[1].rivals.clear();
  table[3].group = 3;
  EXPECT_TRUE(sound_contradicted_pairs(pairs, clips, table, 0.0, false).empty()) << "a pair across groups";
  table[3].group = 1;
  EXPECT_EQ(sound_contradicted_pairs(pairs, clips, table, 0.0, false).size(), 1u) << "both counted";
}

}  // namespace
}  // namespace velmo
