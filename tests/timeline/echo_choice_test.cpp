// Echo choice over hand-made pairs and sounds: a far microphone whose
// reflection 20 ms late is louder than its direct sound, two near ones that
// hear the sound once, and the evidence each case needs before it moves.
#include "timeline/echo_choice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/drifting_sound.h"
#include "timeline/refined_group_solve.h"

namespace velmo {
namespace {

constexpr std::size_t kSamples = 60 * 2000;  // a minute at the analysis rate
constexpr std::size_t kReflection = 40;      // 20 ms

// White noise, the same on every call.
std::vector<float> noise() {
  std::vector<float> out(kSamples);
  std::uint32_t state = 12345;
  for (float& x : out) {
    state = state * 1664525u + 1013904223u;
    x = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
  }
  return out;
}

// The sound as the far microphone hears it: the direct sound weaker than
// its reflection, at half its level unless said.
std::vector<float> far(const std::vector<float>& sound, float direct = 0.5f) {
  std::vector<float> out(sound.size());
  for (std::size_t i = 0; i < sound.size(); ++i)
    out[i] = direct * sound[i] + (i >= kReflection ? sound[i - kReflection] : 0.0f);
  return out;
}

struct Shoot {
  std::vector<ClipInput> clips;
  std::vector<ClipAudio> audio;
  std::vector<ClipPlacement> table;
};

// Clips 0, 1 and 3 near, clip 2 far (or near as well), each its own
// device, in one group; clip 2 stands where its reflection put it, 20 ms
// early. The sound itself may repeat 20 ms later, at soundRepeat of its
// level, as every microphone then hears.
Shoot shoot(bool farClip2, float soundRepeat = 0.0f) {
  Shoot s;
  std::vector<float> sound = noise();
  for (std::size_t i = sound.size(); i-- > kReflection;) sound[i] += soundRepeat * sound[i - kReflection];
  for (int c = 0; c < 4; ++c) {
    s.clips.push_back({"c" + std::to_string(c), "c.wav", "device " + std::to_string(c)});
    ClipAudio a;
    a.signal = c == 2 && farClip2 ? far(sound) : sound;
    a.duration = 60.0;
    s.audio.push_back(a);
  }
  s.table = initial_placements(s.audio);
  for (ClipPlacement& p : s.table) p.group = 0;
  s.table[2].offset = -0.020;
  return s;
}

// The shoot's sound as test::DriftingSound plays it: the far clip, its
// direct sound at `direct` of its reflection, from a device that runs
// `rate` fast.
void drifting_shoot(Shoot& s, double rate, float direct) {
  const test::DriftingSound sound(5, 61.0);
  for (unsigned c = 0; c < 4; ++c) s.audio[c].signal = sound.clip(0.0, 60.0, c == 2 ? rate : 0.0, c + 1);
  s.audio[2].signal = far(s.audio[2].signal, direct);
}

// A pair of a near clip with a far one (clip 2 unless said) whose best
// peak (the reflection) stands `smear` seconds from the far clip's place and
// whose cluster holds the direct sound 20 ms later.
PairCandidates with_far(std::uint64_t near, double smear, std::uint64_t farClip = 2) {
  PairCandidates p;
  p.first = near;
  p.second = farClip;
  p.best = {-0.020 + smear, 100.0f};
  p.echoes = {{smear, 50.0f}};
  return p;
}

// A pair of clip 3 with clip 2 that holds clip 2 where it stands and shows
// another of its reflections 5 ms later, and the direct sound only as
// faintly as `direct` (none at 0).
PairCandidates faintly(float direct) {
  PairCandidates p = with_far(3, 0.0);
  p.echoes = {{-0.015, 50.0f}};
  if (direct > 0.0f) p.faint = {{0.0, direct}};
  return p;
}

// A pair of clip 3 with clip 2 whose best peak places clip 2 12 ms away
// from where it stands (another of its reflections meeting one of clip 3's),
// with one more peak `echo` seconds after clip 2's place.
PairCandidates off_place(double echo) {
  PairCandidates p = with_far(3, 0.0);
  p.best = {-0.020 - 0.012, 100.0f};
  p.echoes = {{-0.020 + echo, 50.0f}};
  return p;
}

TEST(EchoChoice, AFarMicrophoneMovesToItsDirectSoundOnTwoDevicesWord) {
  struct Case {
    const char* name;
    bool farClip2;
    std::vector<PairCandidates> pairs;
  };
  // The pair with clip 1 drifts: its full-length peaks stand 0.4 ms off,
  // further than two pairs' peaks of one sound ever scatter, yet both pairs
  // see the direct sound 20 ms after their best. Three devices' word needs
  // no repeat in the clip's own sound (noise may bury it there).
  const std::vector<Case> cases = {
      {"two pairs at its place, one drifting", true, {with_far(0, 0.0), with_far(1, 0.0004)}},
      {"a pair that does not hold it where it stands misses the direct sound",
       true,
       {with_far(0, 0.0), with_far(1, 0.0004), off_place(0.007)}},
      {"a pair that does not hold it where it stands sees the direct sound",
       true,
       {with_far(0, 0.0), off_place(0.020)}},
      {"two pairs at its place, a third holding it shows the direct sound faintly",
       true,
       {with_far(0, 0.0), with_far(1, 0.0), faintly(30.0f)}},
      {"three devices' word, no repeat in its own sound",
       false,
       {with_far(0, 0.0), with_far(1, 0.0), with_far(3, 0.0)}},
  };
  for (const Case& c : cases) {
    Shoot s = shoot(c.farClip2);
    choose_direct_sounds(c.pairs, s.clips, s.audio, PairDrifts(s.audio, 1), s.table, false);
    EXPECT_NEAR(s.table[2].offset, 0.0, 1e-9) << c.name;
    EXPECT_EQ(s.table[0].offset, 0.0) << c.name;
    EXPECT_EQ(s.table[1].offset, 0.0) << c.name;
  }
}

TEST(EchoChoice, AClipStaysWithoutTheEvidence) {
  struct Case {
    const char* name;
    bool farClip2;
    std::vector<PairCandidates> pairs;
    float soundRepeat = 0.0f;
  };
  PairCandidates elsewhere = with_far(1, 0.0);
  elsewhere.echoes = {{0.012, 50.0f}};
  PairCandidates mirrored = with_far(1, 0.0);
  mirrored.echoes.push_back({-0.040, 50.0f});
  // A sound heard again 84 s later: three pairs peak there, with a cluster,
  // far beyond any reflection.
  std::vector<PairCandidates> repeated;
  for (const std::uint64_t near : {0, 1, 3}) {
    PairCandidates p = with_far(near, 84.0);
    p.echoes = {{-0.020 + 84.020, 50.0f}};
    repeated.push_back(p);
  }
  const std::vector<Case> cases = {
      {"one device's word", true, {with_far(0, 0.0)}},
      {"the second pair sees another place", true, {with_far(0, 0.0), elsewhere}},
      {"a peak as far the other side: the sound repeats itself", true, {with_far(0, 0.0), mirrored}},
      {"two pairs at its place, a third holding it shows no direct sound",
       true,
       {with_far(0, 0.0), with_far(1, 0.0), faintly(0.0f)}},
      {"the clip's own sound does not repeat at that delay", false, {with_far(0, 0.0), with_far(1, 0.0)}},
      {"the sound repeats at that delay, in the partners too",
       true,
       {with_far(0, 0.0), with_far(1, 0.0)},
       0.5f},
      {"three pairs' peaks lie a minute away", true, repeated},
  };
  for (const Case& c : cases) {
    Shoot s = shoot(c.farClip2, c.soundRepeat);
    choose_direct_sounds(c.pairs, s.clips, s.audio, PairDrifts(s.audio, 1), s.table, false);
    EXPECT_NEAR(s.table[2].offset, -0.020, 1e-12) << c.name;
  }
}

TEST(EchoChoice, AClipOnItsOwnReflectionCannotSpeakAgainstAnothersMove) {
  // Clips 2 and 3 are both far, on reflections 20 and 12 ms late. Their own
  // pair holds each where the joins put it, with a peak 5 ms aside: the
  // direct sound of neither.
  Shoot s = shoot(true);
  std::vector<float> near3 = s.audio[3].signal;
  for (std::size_t i = near3.size(); i-- > 24;) s.audio[3].signal[i] = 0.5f * near3[i] + near3[i - 24];
  s.table[3].offset = -0.012;
  const auto with_3 = [](std::uint64_t near) {
    PairCandidates p;
    p.first = near;
    p.second = 3;
    p.best = {-0.012, 100.0f};
    p.echoes = {{0.0, 50.0f}};
    return p;
  };
  PairCandidates between;
  between.first = 2;
  between.second = 3;
  between.best = {0.008, 100.0f};
  between.echoes = {{0.013, 50.0f}};
  struct Case {
    const char* name;
    std::vector<PairCandidates> pairs;
    double clip2, clip3;
  };
  const std::vector<Case> cases = {
      {"each stands on a reflection by two devices' word",
       {with_far(0, 0.0), with_far(1, 0.0), with_3(0), with_3(1), between},
       0.0,
       0.0},
      {"clip 3 stands on one by one device's word alone",
       {with_far(0, 0.0), with_far(1, 0.0), with_3(0), between},
       -0.020,
       -0.012},
  };
  for (const Case& c : cases) {
    Shoot t = s;
    choose_direct_sounds(c.pairs, t.clips, t.audio, PairDrifts(t.audio, 1), t.table, false);
    EXPECT_NEAR(t.table[2].offset, c.clip2, 1e-9) << c.name;
    EXPECT_NEAR(t.table[3].offset, c.clip3, 1e-9) << c.name;
  }
}

TEST(EchoChoice, AMoveTwoDevicesHoldStandsWhereTheDevicesOtherClipMoved) {
  // Clip 4 is the far camera's second clip, on the same reflection as clip
  // 2. Its own sound does not show the repeat, and clip 3's pair with it
  // sees another place: alone, two devices' word does not move it.
  Shoot base = shoot(true);
  base.clips.push_back({"c4", "c.wav", "device 2"});
  base.audio.push_back(base.audio[0]);
  base.table.push_back(base.table[2]);
  PairCandidates against = with_far(3, 0.0, 4);
  against.echoes = {{0.012, 50.0f}};
  const std::vector<PairCandidates> clip4 = {with_far(0, 0.0, 4), with_far(1, 0.0, 4), against};
  // Clip 2's pairs with a cluster 12 ms wide, not 20.
  std::vector<PairCandidates> twelve = {with_far(0, 0.0), with_far(1, 0.0), with_far(3, 0.0)};
  for (PairCandidates& p : twelve) p.echoes = {{-0.008, 50.0f}};
  struct Case {
    const char* name;
    std::vector<PairCandidates> clip2;
    double clip2At, clip4At;
  };
  const std::vector<Case> cases = {
      {"clip 2 moved 20 ms on three devices' word",
       {with_far(0, 0.0), with_far(1, 0.0), with_far(3, 0.0)},
       0.0,
       0.0},
      {"clip 2 stayed on one device's word", {with_far(0, 0.0)}, -0.020, -0.020},
      {"clip 2 moved 12 ms", twelve, -0.008, -0.020},
  };
  for (const Case& c : cases) {
    Shoot s = base;
    std::vector<PairCandidates> pairs = c.clip2;
    pairs.insert(pairs.end(), clip4.begin(), clip4.end());
    choose_direct_sounds(pairs, s.clips, s.audio, PairDrifts(s.audio, 1), s.table, false);
    EXPECT_NEAR(s.table[2].offset, c.clip2At, 1e-9) << c.name;
    EXPECT_NEAR(s.table[4].offset, c.clip4At, 1e-9) << c.name;
  }
}

TEST(EchoChoice, ADriftingFarMicrophoneFindsItsDirectSoundInItsWindows) {
  // 100 ppm blurs the whole clips' peaks over 6 ms: the direct sound is lost
  // in them, and only the reflection, at the middle of the overlap, shows.
  // The windows show the direct sound beside it, however much weaker.
  for (const float direct : {0.8f, 0.4f}) {
    Shoot s = shoot(true);
    const double rate = 100e-6;
    drifting_shoot(s, rate, direct);
    const double middle = -0.020 + rate * 30.0;
    s.table[2].offset = middle;
    std::vector<PairCandidates> pairs = {with_far(0, 0.0), with_far(1, 0.0)};
    for (PairCandidates& p : pairs) {
      p.best.offset = middle;
      p.echoes.clear();
    }
    PairDrifts drifts(s.audio, 1);
    choose_direct_sounds(pairs, s.clips, s.audio, drifts, s.table, false);
    EXPECT_EQ(s.table[2].offset, middle) << "without the windows' lines, direct " << direct;
    measure_group_drifts(pairs, s.audio, s.table, drifts);
    choose_direct_sounds(pairs, s.clips, s.audio, drifts, s.table, false);
    EXPECT_NEAR(s.table[2].offset, middle + 0.020, 1e-4) << "direct " << direct;
  }
}

}  // namespace
}  // namespace velmo
