// The window search near a clock's placing, over hand-made sounds: it finds
// a clip the clock put 0.3 s off, and refuses every join the pair joins
// refuse (a clip under two seconds, one device, a sound that repeats, even
// in part only), and a peak further from the clock than a clock errs.
#include "timeline/clock_window_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmo {
namespace {

constexpr double kRate = 2000.0;  // analysis samples per second

// White noise, the same on every call; with a period, the first period's
// samples over and over.
std::vector<float> noise(double seconds, double period = 0.0) {
  std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
  const std::size_t repeat = period > 0.0 ? static_cast<std::size_t>(period * kRate) : out.size();
  std::uint32_t state = 777;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i >= repeat) {
      out[i] = out[i - repeat];
      continue;
    }
    state = state * 1664525u + 1013904223u;
    out[i] = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
  }
  return out;
}

struct Shoot {
  std::vector<ClipInput> clips;
  std::vector<ClipAudio> audio;
  std::vector<ClipPlacement> table;
};

// Clip 0 hears 40 s of the sound; clip 1 hears `length` seconds of it from
// `heardFrom` on, and its clock puts it at 10 s. Both clips were placed into
// session 1 by their clocks alone. With heardAgain, the sound from 9.2 s to
// 31.2 s is heard again 0.8 s later, over what follows it (a phrase of music
// played twice).
Shoot shoot(double length, bool oneDevice, double period = 0.0, double heardFrom = 10.3,
            bool heardAgain = false) {
  std::vector<float> sound = noise(60.0, period);
  if (heardAgain) {
    const std::vector<float> original = sound;
    for (std::size_t i = static_cast<std::size_t>(10.0 * kRate); i < static_cast<std::size_t>(32.0 * kRate);
         ++i)
      sound[i] += original[i - static_cast<std::size_t>(0.8 * kRate)];
  }
  Shoot s;
  s.clips = {{"c0", "c0.wav", "device 0"}, {"c1", "c1.wav", oneDevice ? "device 0" : "device 1"}};
  const auto from = [&](double start, double seconds) {
    ClipAudio a;
    a.signal.assign(sound.begin() + static_cast<std::ptrdiff_t>(start * kRate),
                    sound.begin() + static_cast<std::ptrdiff_t>((start + seconds) * kRate));
    a.duration = seconds;
    return a;
  };
  s.audio = {from(0.0, 40.0), from(heardFrom, length)};
  s.table = initial_placements(s.audio);
  for (std::uint64_t c = 0; c < 2; ++c) {
    s.table[c].status = ClipStatus::placedByTime;
    s.table[c].session = 1;
  }
  s.table[1].offset = 10.0;
  return s;
}

TEST(ClockWindowSearch, FindsTheClipItsClockPutOff) {
  Shoot s = shoot(20.0, false);
  std::vector<PairCandidates> pairs;
  search_clock_placed(s.clips, s.audio, SyncOptions{}, 1, pairs, s.table, false);
  EXPECT_EQ(s.table[1].group, 0u);
  EXPECT_EQ(s.table[1].status, ClipStatus::synced);
  EXPECT_NEAR(s.table[1].offset, 10.3, 1.0 / kRate);
  EXPECT_EQ(pairs.size(), 1u);
}

TEST(ClockWindowSearch, RefusesWhatThePairJoinsRefuse) {
  struct Case {
    const char* name;
    Shoot shoot;
  };
  const std::vector<Case> cases = {
      {"a clip of 1.5 s", shoot(1.5, false)},
      {"two clips of one device", shoot(20.0, true)},
      {"a sound that repeats every half second", shoot(20.0, false, 0.5)},
      {"a phrase heard again 0.8 s later", shoot(20.0, false, 0.0, 10.3, true)},
      {"the sound 2.3 s from where the clock says", shoot(20.0, false, 0.0, 12.3)},
  };
  for (Case c : cases) {
    std::vector<PairCandidates> pairs;
    search_clock_placed(c.shoot.clips, c.shoot.audio, SyncOptions{}, 1, pairs, c.shoot.table, false);
    EXPECT_EQ(c.shoot.table[1].status, ClipStatus::placedByTime) << c.name;
    EXPECT_EQ(c.shoot.table[1].offset, 10.0) << c.name;
    EXPECT_TRUE(pairs.empty()) << c.name;
  }
}

TEST(ClockWindowSearch, OneAmbiguousWindowKeepsTheWholeGroupAtItsClock) {
  // Clips 1 and 2 are one group, which the clock put 0.3 s early. Clip 1
  // hears the phrase played twice, so its window is ambiguous; clip 2 hears
  // later sound alone, whose window finds the place clearly. The group
  // hears one sound, so clip 1's doubt holds for clip 2's window too.
  Shoot s = shoot(20.0, false, 0.0, 10.3, true);
  ClipAudio later;
  later.signal.assign(s.audio[0].signal.begin() + static_cast<std::ptrdiff_t>(33.0 * kRate),
                      s.audio[0].signal.begin() + static_cast<std::ptrdiff_t>(39.0 * kRate));
  later.duration = 6.0;
  s.clips.push_back({"c2", "c2.wav", "device 2"});
  s.audio.push_back(later);
  s.table.push_back(initial_placements({later})[0]);
  s.table[2].status = ClipStatus::placedByTime;
  s.table[2].session = 1;
  s.table[2].group = s.table[1].group;
  s.table[2].offset = 32.7;
  std::vector<PairCandidates> pairs;
  search_clock_placed(s.clips, s.audio, SyncOptions{}, 1, pairs, s.table, false);
  EXPECT_TRUE(pairs.empty());
  for (const ClipPlacement& p : s.table) EXPECT_EQ(p.status, ClipStatus::placedByTime);
  EXPECT_EQ(s.table[1].offset, 10.0);
  EXPECT_EQ(s.table[2].offset, 32.7);
}

}  // namespace
}  // namespace velmo
