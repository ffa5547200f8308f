// The clock displacement check over hand-made groups: clips of two devices
// that one join brought in 37 s from where their devices' other clips' clocks
// say. Two devices saying so alike refuse the join; one device, two that
// disagree, a third whose clock bears the join out, or a copy's file times
// refuse nothing, and clocks that stamp their clips' ends are read as such.
// Of two joins that both part the moved clips from the rest, the one more
// devices' clocks refuse goes, and neither where the clocks tie. Where a
// group's clips of three devices keep clocks set right, one clip off them
// is enough, if its device's other clip keeps them.
#include "timeline/clock_displacement.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmo {
namespace {

struct Clip {
  std::string device;
  double offset;  // where the joins put it in the group
  double clock;   // what its device's clock reads
  double duration = 30.0;
};

using Joins = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
using Refusal = std::vector<ClipPair> (*)(const std::vector<SoundJoin>&, const std::vector<ClipInput>&,
                                          const std::vector<ClipAudio>&, const std::vector<ClipPlacement>&,
                                          bool);

std::set<std::pair<std::uint64_t, std::uint64_t>> refused(const std::vector<Clip>& shoot, const Joins& joins,
                                                          Refusal check = clock_displaced_joins) {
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
    table[c].group = 0;
    table[c].offset = shoot[c].offset;
  }
  std::vector<SoundJoin> made;
  for (const auto& [kept, moved] : joins)
    made.push_back(SoundJoin{kept, moved, {ClipPair{std::min(kept, moved), std::max(kept, moved)}}});
  std::set<std::pair<std::uint64_t, std::uint64_t>> out;
  for (const ClipPair& p : check(made, clips, audio, table, false)) out.emplace(p.first, p.second);
  return out;
}

TEST(ClockDisplacement, TwoDevicesThatAJoinMovedAlikeRefuseIt) {
  // Devices A and B read their own clocks, 1000 and 2000 s ahead of the
  // shoot; C reads 3000 ahead. A1, B1 and C1 stand right. A2 and B2 (tied
  // by their own join) were recorded at 100 and 105 s but joined to B1 37 s
  // early, on a sound heard twice.
  const std::vector<Clip> base = {
      {"A", 0.0, 1000.0}, {"B", 2.0, 2002.0}, {"C", 50.0, 3050.0}, {"A", 63.0, 1100.0}, {"B", 68.0, 2105.0}};
  const Joins joins = {{0, 1}, {0, 2}, {3, 4}, {1, 3}};
  const std::set<std::pair<std::uint64_t, std::uint64_t>> wrongJoin = {{1, 3}};

  std::vector<Clip> oneDevice = base;
  oneDevice[4].offset = 105.0;  // B2 where its clock says, so A alone says the join moved it
  std::vector<Clip> disagreeing = base;
  disagreeing[4].offset = 45.0;  // B says 60 s, A 37
  std::vector<Clip> borneOut = base;
  borneOut.push_back({"C", 80.0, 3080.0});  // a clip of C brought in with A2, where C's clock says
  Joins borneOutJoins = joins;
  borneOutJoins.push_back({3, 5});
  // Clocks dated at the clips' last samples, the clips of unequal lengths.
  std::vector<Clip> lastSamples = base;
  for (Clip& c : lastSamples) c.clock += c.duration = 20.0 + c.offset / 2.0;
  std::vector<Clip> lastSamplesInPlace = lastSamples;
  lastSamplesInPlace[3].offset = 100.0;
  lastSamplesInPlace[4].offset = 105.0;
  for (Clip& c : lastSamplesInPlace)
    c.clock = (c.device == "A" ? 1000.0 : c.device == "B" ? 2000.0 : 3000.0) + c.offset + c.duration;
  // Every file dated when the card was copied: each clip's lag is then its
  // offset, and A2 and B2 stand 63 s after A1 and B1.
  std::vector<Clip> copied = base;
  copied[4].offset = 65.0;
  for (std::size_t c = 0; c < copied.size(); ++c) copied[c].clock = 5000.0 + 0.25 * static_cast<double>(c);

  // A2 and B2 joined to C1, C1 to A1: either join parts A's and B's clips.
  const Joins throughC = {{0, 1}, {0, 2}, {3, 4}, {2, 3}};
  // As above, with C2 recorded beside A2 and brought in with it: C's clock
  // parts C1 from C2 across the join of A2 to C1 only.
  std::vector<Clip> withC2 = base;
  withC2.push_back({"C", 83.0, 3120.0});
  Joins throughCWithC2 = throughC;
  throughCWithC2.push_back({3, 5});

  const struct {
    const char* name;
    const std::vector<Clip>& shoot;
    const Joins& joins;
    std::set<std::pair<std::uint64_t, std::uint64_t>> refused;
  } cases[] = {
      {"two devices moved alike", base, joins, wrongJoin},
      {"one device's word", oneDevice, joins, {}},
      {"two devices that disagree", disagreeing, joins, {}},
      {"a third device's clock bears the join out", borneOut, borneOutJoins, {}},
      {"clocks stamping last samples, two devices moved alike", lastSamples, joins, wrongJoin},
      {"clocks stamping last samples, nothing moved", lastSamplesInPlace, joins, {}},
      {"a copy's file times", copied, joins, {}},
      {"two joins the clocks cannot tell apart", base, throughC, {}},
      {"of two joins, the one more devices' clocks refuse", withC2, throughCWithC2, {{2, 3}}},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.shoot, c.joins), c.refused) << c.name;
}

TEST(ClockDisplacement, AClipOffItsGroupsClockRefusesTheJoinThatMovedIt) {
  // Clocks set right, give or take a second: A1, B1, C1 and D1 stand where
  // theirs say. A2, recorded at 100 s, was joined to C1 37 s early.
  const std::vector<Clip> base = {
      {"A", 0.0, 0.0}, {"B", 2.0, 2.5}, {"C", 50.0, 50.7}, {"D", 60.0, 59.5}, {"A", 63.0, 100.0}};
  const Joins joins = {{0, 1}, {0, 2}, {0, 3}, {2, 4}};
  // A camera E whose clock runs an hour off, joined right: its clock, which
  // no other clip of it bears out, says nothing of its join.
  std::vector<Clip> ownClock = base;
  ownClock.push_back({"E", 70.0, 3670.0});
  Joins ownClockJoins = joins;
  ownClockJoins.push_back({0, 5});
  // Two devices only: no clock the group keeps.
  const std::vector<Clip> twoDevices = {{"A", 0.0, 0.0}, {"B", 2.0, 2.5}, {"A", 63.0, 100.0}};

  const struct {
    const char* name;
    const std::vector<Clip>& shoot;
    Joins joins;
    std::set<std::pair<std::uint64_t, std::uint64_t>> refused;
  } cases[] = {
      {"a clip off its group's clock, its device's other clip on it", base, joins, {{2, 4}}},
      {"a camera keeping its own clock", ownClock, ownClockJoins, {{2, 4}}},
      {"two devices", twoDevices, {{0, 1}, {1, 2}}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refused(c.shoot, c.joins, clock_frame_refused_joins), c.refused) << c.name;
}

}  // namespace
}  // namespace velmo
