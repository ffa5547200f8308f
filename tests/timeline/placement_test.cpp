// Sessions and placement over hand-made groups and clocks: statuses, the
// clock placement with its window and overlap refusals, the singles after
// the first session, the session order and the layout.
#include "timeline/placement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmo {
namespace {

// One clip after the joins: its group, offset and duration, and its clock.
struct Clip {
  std::string device;
  std::uint64_t group;
  double offset;
  double duration;
  bool hasClock = false;
  double clock = 0.0;
};

struct Outcome {
  std::vector<ClipPlacement> table;
  std::int32_t sessions = 0;
  std::string debug;
};

Outcome place(const std::vector<Clip>& shoot, SyncOptions options = {}) {
  std::vector<ClipInput> clips;
  std::vector<ClipAudio> audio(shoot.size());
  for (std::size_t c = 0; c < shoot.size(); ++c) {
    clips.push_back({"c" + std::to_string(c), "c.mov", shoot[c].device});
    audio[c].duration = shoot[c].duration;
    audio[c].hasClock = shoot[c].hasClock;
    audio[c].clockStart = shoot[c].clock;
  }
  Outcome run;
  run.table = initial_placements(audio);
  for (std::size_t c = 0; c < shoot.size(); ++c) {
    run.table[c].group = shoot[c].group;
    run.table[c].offset = shoot[c].offset;
  }
  testing::internal::CaptureStderr();
  run.sessions = place_clips(clips, audio, options, run.table, true);
  run.debug = testing::internal::GetCapturedStderr();
  return run;
}

void expect_placed(const Outcome& run, std::uint64_t c, ClipStatus status, std::int32_t session,
                   double sessionStart, double start) {
  EXPECT_EQ(run.table[c].status, status) << "clip " << c;
  EXPECT_EQ(run.table[c].session, session) << "clip " << c;
  EXPECT_EQ(run.table[c].sessionStart, sessionStart) << "clip " << c;
  EXPECT_EQ(run.table[c].start, start) << "clip " << c;
}

TEST(Placement, WithoutJoinsAllClipsQueueInOneSessionByClock) {
  // Group order is longer first, then lower index: 0, 2, 3, 1. The clocked
  // singles go first by clock; the unclocked keep that order.
  const std::vector<Clip> clips{
      {"a", 0, 0, 10, true, 50}, {"b", 1, 0, 5}, {"c", 2, 0, 10, true, 20}, {"d", 3, 0, 8}};
  for (bool byTime : {false, true}) {
    SyncOptions options;
    options.placeUnsyncedByTime = byTime;
    const Outcome run = place(clips, options);
    EXPECT_EQ(run.sessions, 1);
    EXPECT_EQ(run.debug, "");
    expect_placed(run, 2, ClipStatus::unsynced, 1, 0, 0);
    expect_placed(run, 0, ClipStatus::unsynced, 1, 11, 11);
    expect_placed(run, 3, ClipStatus::unsynced, 1, 22, 22);
    expect_placed(run, 1, ClipStatus::unsynced, 1, 31, 31);
  }
}

TEST(Placement, SinglesFollowTheGroupOneSecondApart) {
  SyncOptions options;
  options.placeUnsyncedByTime = false;
  const Outcome run = place({{"cam1", 0, 0, 100, true, 1000},
                             {"cam2", 0, -5, 50, true, 1000},
                             {"rec", 0, 20, 90, true, 1000},
                             {"cam3", 3, 0, 7, true, 10},
                             {"cam3", 4, 0, 4, true, 20}},
                            options);
  EXPECT_EQ(run.sessions, 1);
  expect_placed(run, 0, ClipStatus::synced, 1, 5, 5);
  expect_placed(run, 1, ClipStatus::synced, 1, 0, 0);
  expect_placed(run, 2, ClipStatus::synced, 1, 25, 25);
  expect_placed(run, 3, ClipStatus::unsynced, 1, 116, 116);  // group ends at 115, +1
  expect_placed(run, 4, ClipStatus::unsynced, 1, 124, 124);  // first single ends at 123, +1
}

TEST(Placement, SingleJoinsByItsDevicesMedianClock) {
  // cam2's clips relate offset to clock by -4990 and -5000; the upper middle
  // (-4990) puts the clip at 5200 - 4990 = 210.
  const Outcome run = place({{"cam1", 0, 0, 100, true, 1000},
                             {"cam2", 0, 10, 40, true, 5000},
                             {"cam2", 0, 60, 40, true, 5060},
                             {"cam2", 3, 0, 20, true, 5200}});
  EXPECT_EQ(run.sessions, 1);
  EXPECT_EQ(run.debug, "group of 1 joins shoot 1 by camera clock\r\n");
  expect_placed(run, 3, ClipStatus::placedByTime, 1, 210, 210);
  expect_placed(run, 1, ClipStatus::synced, 1, 10, 10);
}

TEST(Placement, ClockPlacementNeedsAClockedDeviceInTheSession) {
  const Outcome run = place({{"cam1", 0, 0, 100, true, 1000},
                             {"cam2", 0, 0, 100},
                             {"cam2", 2, 0, 20, true, 1050},  // cam2 has no clock in the session
                             {"cam3", 3, 0, 20, true, 1050}});
  EXPECT_EQ(run.debug, "");
  expect_placed(run, 2, ClipStatus::unsynced, 1, 101, 101);
  expect_placed(run, 3, ClipStatus::unsynced, 1, 122, 122);
}

TEST(Placement, ClockWindowAndSameDeviceOverlapAreStrict) {
  // The session spans [0, 110]; cam2's relation is -2000, so a cam2 clip with
  // clock C lands at C - 2000 and lasts 10 s. Refused clips become singles
  // after the session's end, at 111.
  struct Case {
    const char* name;
    double lands;
    bool placed;
  };
  const Case cases[] = {
      {"exactly an hour before the first start", -3600.0, false},
      {"just inside the hour before", -3599.5, true},
      {"ends exactly an hour after the last end", 3700.0, false},
      {"ends just inside the hour after", 3699.5, true},
      {"overlaps cam2 by 1.0 s", 99.0, true},
      {"overlaps cam2 by 1.5 s", 98.5, false},
      {"inside cam2's clip", 50.0, false},
  };
  for (const Case& c : cases) {
    const Outcome run = place({{"cam1", 0, 0, 110, true, 1000},
                               {"cam2", 0, 0, 100, true, 2000},
                               {"cam2", 2, 0, 10, true, 2000 + c.lands}});
    SCOPED_TRACE(c.name);
    if (c.placed)
      expect_placed(run, 2, ClipStatus::placedByTime, 1, c.lands - std::min(0.0, c.lands),
                    c.lands - std::min(0.0, c.lands));
    else
      expect_placed(run, 2, ClipStatus::unsynced, 1, 111, 111);
    EXPECT_EQ(run.sessions, 1) << c.name;
  }
}

TEST(Placement, SessionsAreOrderedByEarliestClockAndLaidOutWithGaps) {
  // Group A (cam1 + cam2, 600 s) is placed first, being longer. Group B has the
  // same devices two hours away by their clocks, so it forms its own session.
  // Group C has no clock at all and comes last.
  struct Case {
    const char* name;
    double clockB;
    double startA, startB, startC;
  };
  const Case cases[] = {
      // A spans 600 s, then the 30 s gap: B starts at 630; B spans 105 s.
      {"later session second", 1000 + 600 + 7200, 0, 630, 630 + 105 + 30},
      {"earlier session first", 1000 - 7200 - 200, 105 + 30, 0, 105 + 30 + 600 + 30},
  };
  for (const Case& c : cases) {
    const Outcome run = place({{"cam1", 0, 0, 600, true, 1000},
                               {"cam2", 0, 0, 600, true, 1000},
                               {"cam1", 2, 0, 100, true, c.clockB},
                               {"cam2", 2, 5, 100, true, c.clockB + 5},
                               {"cam3", 4, 0, 50},
                               {"cam4", 4, 2, 20}});
    EXPECT_EQ(run.sessions, 3) << c.name;
    EXPECT_EQ(run.debug, "") << c.name;
    const std::int32_t sessionA = c.startA == 0 ? 1 : 2, sessionB = 3 - sessionA;
    expect_placed(run, 0, ClipStatus::synced, sessionA, 0, c.startA);
    expect_placed(run, 2, ClipStatus::synced, sessionB, 0, c.startB);
    expect_placed(run, 3, ClipStatus::synced, sessionB, 5, c.startB + 5);
    expect_placed(run, 4, ClipStatus::synced, 3, 0, c.startC);
    expect_placed(run, 5, ClipStatus::synced, 3, 2, c.startC + 2);
  }
}

TEST(Placement, SyncedGroupJoiningByClockStaysSynced) {
  // B (cam1 + cam3) starts 400 s into A by cam1's clock.
  const Outcome run = place({{"cam1", 0, 0, 300, true, 1000},
                             {"cam2", 0, 0, 300, true, 1000},
                             {"cam1", 2, 0, 50, true, 1400},
                             {"cam3", 2, 10, 50, true, 9999}});
  EXPECT_EQ(run.sessions, 1);
  EXPECT_EQ(run.debug, "group of 2 joins shoot 1 by camera clock\r\n");
  expect_placed(run, 2, ClipStatus::synced, 1, 400, 400);
  expect_placed(run, 3, ClipStatus::synced, 1, 410, 410);
}

TEST(Placement, EqualSizedGroupsGoByTotalDurationThenIndex) {
  // Both pairs are unrelated by clock, so each founds a session in the order
  // offered; singles then follow the first session created. Neither has a
  // clock, so creation order is also the layout order.
  struct Case {
    const char* name;
    double durationFirstPair, durationSecondPair;
    std::uint64_t singleGroupRepresentative;  // whose session receives the single
  };
  const Case cases[] = {
      {"longer second pair offered first", 10, 20, 2},
      {"equal totals keep index order", 20, 20, 0},
  };
  for (const Case& c : cases) {
    const Outcome run = place({{"a", 0, 0, c.durationFirstPair},
                               {"b", 0, 0, c.durationFirstPair},
                               {"c", 2, 0, c.durationSecondPair},
                               {"d", 2, 0, c.durationSecondPair},
                               {"e", 4, 0, 1}});
    EXPECT_EQ(run.table[4].session, run.table[c.singleGroupRepresentative].session) << c.name;
    EXPECT_EQ(run.table[c.singleGroupRepresentative].session, 1) << c.name;
  }
}

}  // namespace
}  // namespace velmo
