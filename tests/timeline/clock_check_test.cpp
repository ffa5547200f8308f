// The clock check over hand-made groups: devices whose clocks two other
// groups tie together refuse a group that puts their clips seconds from
// that, directly or through a third device; one witness, witnesses that
// disagree, or a second or two of clock rounding give no verdict, and a
// clock that stamps its clips' ends is read as such.
#include "timeline/clock_check.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmo {
namespace {

// One clip: its group (the index of the group's first clip), its device,
// and where its clock puts it against where the sound put it.
struct Clip {
  std::uint64_t group;
  std::string device;
  double offset;
  double clock;
  double duration = 30.0;
  float score = 40.0f;  // its best match; minScore is 15
};

// The clips' sound ties each to its group's first clip, and the pairs in
// `alsoHeard` too, each where the group put it.
std::set<std::pair<std::uint64_t, std::uint64_t>> refused(
    const std::vector<Clip>& shoot,
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& alsoHeard = {}) {
  std::vector<ClipInput> clips;
  std::vector<ClipAudio> audio(shoot.size());
  for (std::size_t c = 0; c < shoot.size(); ++c) {
    clips.push_back({"c" + std::to_string(c), "c.wav", shoot[c].device});
    audio[c].duration = shoot[c].duration;
    audio[c].hasClock = true;
    audio[c].clockStart = shoot[c].clock;
  }
  std::vector<ClipPlacement> table = initial_placements(audio);
  for (std::size_t c = 0; c < shoot.size(); ++c) {
    table[c].group = shoot[c].group;
    table[c].offset = shoot[c].offset;
    table[c].bestScore = shoot[c].score;
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> heard = alsoHeard;
  for (std::uint64_t c = 0; c < shoot.size(); ++c)
    if (shoot[c].group != c) heard.emplace_back(shoot[c].group, c);
  std::vector<PairCandidates> pairs;
  for (const auto& [a, b] : heard) {
    PairCandidates p;
    p.first = a;
    p.second = b;
    p.best.offset = shoot[b].offset - shoot[a].offset;
    pairs.push_back(p);
  }
  std::set<std::pair<std::uint64_t, std::uint64_t>> out;
  for (const ClipPair& p : clock_contradicted_pairs(pairs, clips, audio, table, 15.0f, false))
    out.emplace(p.first, p.second);
  return out;
}

// A take of devices A and B, B starting 1 s after A; B's clock runs 20 s
// ahead of A's, and `off` seconds more where the sound misplaced it.
std::vector<Clip> take_ab(std::uint64_t first, double at, double off = 0.0) {
  return {{first, "A", 0.0, at}, {first, "B", 1.0 + off, at + 21.0}};
}

std::vector<Clip> joined(std::vector<std::vector<Clip>> takes) {
  std::vector<Clip> all;
  for (const auto& t : takes) all.insert(all.end(), t.begin(), t.end());
  return all;
}

TEST(ClockCheck, RefusesWhatTheDevicesClocksContradict) {
  using Pairs = std::set<std::pair<std::uint64_t, std::uint64_t>>;
  // Takes of A and C, and of C and B, tie A to B through C: C's clock runs
  // 5 s behind A's, so B's reads 25 s ahead of C's.
  const auto take_ac = [](std::uint64_t first, double at) {
    return std::vector<Clip>{{first, "A", 0.0, at}, {first, "C", 2.0, at - 3.0}};
  };
  const auto take_cb = [](std::uint64_t first, double at) {
    return std::vector<Clip>{{first, "C", 0.0, at - 5.0}, {first, "B", 3.0, at + 23.0}};
  };
  // The same, with B's clock stamping the last sample of clips of any length.
  const auto stamped_end = [](std::uint64_t first, double at, double seconds) {
    return std::vector<Clip>{{first, "A", 0.0, at}, {first, "B", 1.0, at + 21.0 + seconds, seconds}};
  };
  const struct {
    const char* name;
    std::vector<Clip> shoot;
    Pairs refused;
  } cases[] = {
      {"two takes agree, the third is 13 s off",
       joined({take_ab(0, 1000.0), take_ab(2, 2000.0), take_ab(4, 3000.0, 13.0)}),
       {{4, 5}}},
      {"the third is 3 s off: rounding and clocks that run apart",
       joined({take_ab(0, 1000.0), take_ab(2, 2000.0), take_ab(4, 3000.0, 3.0)}),
       {}},
      {"one other take is no witness", joined({take_ab(0, 1000.0), take_ab(2, 3000.0, 13.0)}), {}},
      {"the other takes disagree: a clock was reset",
       joined({take_ab(0, 1000.0), take_ab(2, 2000.0, 40.0), take_ab(4, 3000.0, 13.0)}),
       {}},
      {"a camera that stamps its clips' ends, a take of another length",
       joined({stamped_end(0, 1000.0, 30.0), stamped_end(2, 2000.0, 30.0), stamped_end(4, 3000.0, 60.0)}),
       {}},
      {"through a third device",
       joined({take_ac(0, 1000.0), take_ac(2, 2000.0), take_cb(4, 3000.0), take_cb(6, 4000.0),
               take_ab(8, 5000.0, 13.0)}),
       {{8, 9}}},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.shoot), c.refused) << c.name;
}

TEST(ClockCheck, OnlyTheClipTheOthersContradictLeaves) {
  // Two takes of A, B and C; in the third, C's sound match put it 13 s from
  // where its clock and the others' put it. A and B stay together. The
  // sound outweighs the clocks, one of which may have been reset, where
  // B's sound bears out C's place as well as A's, or where C's match scores
  // four times minScore.
  const auto take = [](std::uint64_t first, double at, double offC, float scoreC) {
    return std::vector<Clip>{{first, "A", 0.0, at},
                             {first, "B", 1.0, at + 21.0},
                             {first, "C", 2.0 + offC, at - 3.0, 30.0, scoreC}};
  };
  const auto shoot = [&](float scoreC) {
    return joined({take(0, 1000.0, 0.0, 40.0f), take(3, 2000.0, 0.0, 40.0f), take(6, 3000.0, 13.0, scoreC)});
  };
  using Pairs = std::set<std::pair<std::uint64_t, std::uint64_t>>;
  EXPECT_EQ(refused(shoot(40.0f)), (Pairs{{6, 8}, {7, 8}}));
  EXPECT_EQ(refused(shoot(40.0f), {{7, 8}}), Pairs{});
  EXPECT_EQ(refused(shoot(60.0f)), Pairs{});
}

}  // namespace
}  // namespace velmo
