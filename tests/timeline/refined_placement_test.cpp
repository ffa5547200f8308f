// Refined placement over hand-made peak lists: ambiguous and weak pairs,
// agreeing pairs between established groups, the group solve, and one
// answer whatever order the pairs arrive in.
#include "timeline/refined_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/drifting_sound.h"
#include "timeline/refined_group_solve.h"

namespace velmo {
namespace {

constexpr double kRate = 2000.0;

// A peak at a lag of `seconds`, with a score.
PeakCandidate peak(double seconds, float score) {
  PeakCandidate p;
  p.lag = seconds * kRate;
  p.peakLag = static_cast<std::int64_t>(p.lag);
  p.score = score;
  return p;
}

struct Placed {
  std::vector<ClipPlacement> table;
  std::vector<ClipRefinement> facts;
};

struct Clips {
  std::vector<ClipInput> clips;
  std::vector<ClipAudio> audio;
};

// Clips of 100 s without clocks or sound, each from its own device.
Clips own_devices(std::size_t clipCount) {
  Clips out;
  out.audio.resize(clipCount);
  for (std::size_t c = 0; c < clipCount; ++c) {
    out.clips.push_back({"c" + std::to_string(c), "c.wav", "device " + std::to_string(c)});
    out.audio[c].duration = 100.0;
  }
  return out;
}

Placed place(std::size_t clipCount, const std::vector<PairPeaks>& pairs) {
  const Clips c = own_devices(clipCount);
  Placed run;
  run.table = initial_placements(c.audio);
  place_refined(c.clips, c.audio, SyncOptions{}, pairs, run.table, run.facts, 2, false);
  return run;
}

// A pair with one peak.
PairCandidates candidate(std::uint64_t first, std::uint64_t second, double offset, float score) {
  PairCandidates p;
  p.first = first;
  p.second = second;
  p.best = {offset, score};
  return p;
}

// The group solve alone, over own_devices clips that the joins put at
// `joined` in one group, which clip `reference` represents.
std::vector<ClipPlacement> solve_joined(const std::vector<double>& joined, std::uint64_t reference,
                                        const std::vector<PairCandidates>& pairs) {
  const Clips c = own_devices(joined.size());
  std::vector<ClipPlacement> table = initial_placements(c.audio);
  for (std::uint64_t k = 0; k < joined.size(); ++k) {
    table[k].group = reference;
    table[k].offset = joined[k];
  }
  std::vector<ClipRefinement> facts(joined.size());
  PairDrifts drifts(c.audio, 1);
  solve_groups(pairs, c.clips, c.audio, drifts, table, facts, false);
  return table;
}

TEST(RefinedPlacement, AnAmbiguousPairJoinsOnlyWhereADecidedPairAgrees) {
  // Clips 0 and 1 are joined firmly (1 starts 10 s after 0). Clip 2 hears a
  // 20 s loop: its pairs with 0 and 1 both see the loop's periods.
  const PairPeaks firm{0, 1, {peak(10.0, 300.0f)}};
  const PairPeaks loopWith0{0, 2, {peak(5.0, 50.0f), peak(25.0, 49.0f)}};
  const PairPeaks loopWith1{1, 2, {peak(15.0, 48.0f), peak(-5.0, 47.0f)}};
  const Placed alone = place(3, {firm, loopWith0, loopWith1});
  EXPECT_EQ(alone.table[2].status, ClipStatus::unsynced);
  EXPECT_NE(alone.facts[2].group, alone.facts[0].group);

  // Two more firm clips in a group of their own, tied to the first group by
  // one weak decided pair (refused as a weak join) that the loop pair
  // confirms: 4 lands 35 s after 0, where both agree.
  const PairPeaks firm34{3, 4, {peak(2.0, 400.0f)}};
  const PairPeaks weak{0, 4, {peak(35.0, 30.0f)}};
  const PairPeaks loopWith4{1, 4, {peak(25.0, 40.0f), peak(45.0, 39.0f)}};
  const Placed joined = place(5, {firm, firm34, weak, loopWith4});
  EXPECT_EQ(joined.facts[4].group, joined.facts[0].group);
  EXPECT_NEAR(joined.table[4].start - joined.table[0].start, 35.0, 1e-9);
  EXPECT_NEAR(joined.table[3].start - joined.table[0].start, 33.0, 1e-9);
}

TEST(RefinedPlacement, AStrongMatchTwoOtherDevicesContradictIsJoinedAgainWithout) {
  // Clips 0, 1 and 2 start together. Clip 3 does too, but its strongest
  // match, with clip 0, heard a sound played again 40 s later; its pairs
  // with clips 1 and 2 put it at the start.
  const Placed run = place(4, {{0, 1, {peak(0.0, 300.0f)}},
                               {0, 2, {peak(0.0, 300.0f)}},
                               {1, 2, {peak(0.0, 300.0f)}},
                               {0, 3, {peak(40.0, 400.0f)}},
                               {1, 3, {peak(0.0, 200.0f)}},
                               {2, 3, {peak(0.0, 200.0f)}}});
  EXPECT_EQ(run.facts[3].group, run.facts[0].group);
  EXPECT_NEAR(run.table[3].start - run.table[0].start, 0.0, 1e-9);
}

TEST(RefinedPlacement, AWeakMatchJoinsAGroupOnlyWhereAnotherPairConfirmsIt) {
  // Clips 0 and 1 are joined firmly; clip 2 matches 1 at 20, under twice
  // minScore, and nothing else: it stays out, where the default mode would
  // have joined it.
  const PairPeaks firm{0, 1, {peak(10.0, 300.0f)}};
  const PairPeaks weakWith1{1, 2, {peak(4.0, 20.0f)}};
  const Placed alone = place(3, {firm, weakWith1});
  EXPECT_EQ(alone.table[2].status, ClipStatus::unsynced);
  EXPECT_NE(alone.facts[2].group, alone.facts[0].group);

  // A second weak pair, with clip 0, that puts clip 2 in the same place
  // (within a millisecond) confirms it; one that puts it elsewhere does not.
  const Placed confirmed = place(3, {firm, weakWith1, {0, 2, {peak(14.0004, 18.0f)}}});
  EXPECT_EQ(confirmed.facts[2].group, confirmed.facts[0].group);
  EXPECT_NEAR(confirmed.table[2].start - confirmed.table[0].start, 14.0, 0.001);
  const Placed contradicted = place(3, {firm, weakWith1, {0, 2, {peak(14.5, 18.0f)}}});
  EXPECT_EQ(contradicted.table[2].status, ClipStatus::unsynced);

  // Two clips that nothing else places: the weak pair places them, as in
  // the default mode; a third clip it ties to them stays out.
  const Placed lone = place(3, {weakWith1, {0, 2, {peak(7.0, 19.0f)}}});
  EXPECT_EQ(lone.facts[1].group, lone.facts[2].group);
  EXPECT_EQ(lone.table[1].status, ClipStatus::synced);
  EXPECT_NEAR(lone.table[2].start - lone.table[1].start, 4.0, 1e-9);
  EXPECT_EQ(lone.table[0].status, ClipStatus::unsynced);
}

// Peaks, best first.
PairPeaks peaks_of(std::uint64_t first, std::uint64_t second, std::vector<std::pair<double, float>> list) {
  PairPeaks p{first, second, {}};
  for (const auto& [seconds, score] : list) p.peaks.push_back(peak(seconds, score));
  return p;
}

TEST(RefinedPlacement, TwoGroupsWhosePairsReadOneSoundAtTwoReflectionsJoin) {
  // Groups {0, 1} and {2, 3} are firm (1 starts 10 s after 0, 3 two after
  // 2); clip 2 starts 14 s after clip 0. The pairs between them are too weak
  // to join groups this firm. Two read clip 2 at 14 s; the pair 0-2 reads
  // it at a reflection 7 ms later, which the pair 1-2 also shows. Answers
  // that far apart are one sound, unless every pair is weak and one does
  // not show the other answer; answers 80 ms apart are two places.
  struct Case {
    const char* name;
    float scale;  // of the three pairs' scores: 1 strong, 0.6 weak
    std::vector<std::pair<double, float>> with12, with02;
    bool joined;
  };
  const std::vector<Case> cases = {
      {"the strongest pair is not weak", 1.0f, {{4.0, 40.0f}, {4.007, 30.0f}}, {{14.007, 38.0f}}, true},
      {"weak pairs, one not showing the strongest's answer",
       0.6f,
       {{4.0, 40.0f}, {4.007, 30.0f}},
       {{14.007, 38.0f}},
       false},
      {"weak pairs, each showing the strongest's answer",
       0.6f,
       {{4.0, 40.0f}, {4.007, 30.0f}},
       {{14.007, 38.0f}, {14.0, 30.0f}},
       true},
      {"answers beyond the echo reach", 1.0f, {{4.0, 40.0f}, {4.080, 30.0f}}, {{14.080, 38.0f}}, false},
  };
  for (const Case& c : cases) {
    const auto scaled = [&](std::vector<std::pair<double, float>> list) {
      for (auto& entry : list) entry.second *= c.scale;
      return list;
    };
    const Placed run = place(4, {{0, 1, {peak(10.0, 300.0f)}},
                                 {2, 3, {peak(2.0, 300.0f)}},
                                 peaks_of(1, 2, scaled(c.with12)),
                                 peaks_of(0, 2, scaled(c.with02)),
                                 peaks_of(0, 3, scaled({{16.0, 35.0f}}))});
    EXPECT_EQ(run.facts[2].group == run.facts[0].group, c.joined) << c.name;
    if (c.joined) {
      EXPECT_NEAR(run.table[2].start - run.table[0].start, 14.0, 1e-4) << c.name;
    }
  }
}

TEST(RefinedPlacement, OnlyAStrongPairGivesARate) {
  // Two clips, the second's device 50 ppm fast. A weak pair still joins
  // them, but its drift moves no clock; 25 s of shared sound show it.
  const test::DriftingSound sound(9, 62.0);
  const struct {
    const char* name;
    float score;
    double seconds, driftPpm;
  } cases[] = {
      {"strong", 300.0f, 60.0, 50.0}, {"strong, 25 s", 300.0f, 25.0, 50.0}, {"weak", 20.0f, 60.0, 0.0}};
  for (const auto& c : cases) {
    std::vector<ClipInput> clips;
    std::vector<ClipAudio> audio(2);
    for (unsigned k = 0; k < 2; ++k) {
      clips.push_back({"c" + std::to_string(k), "c.wav", "device " + std::to_string(k)});
      audio[k].signal = sound.clip(0.0, c.seconds, k == 1 ? 50e-6 : 0.0, k + 1);
      audio[k].duration = c.seconds;
    }
    Placed run;
    run.table = initial_placements(audio);
    place_refined(clips, audio, SyncOptions{}, {{0, 1, {peak(50e-6 * c.seconds / 2.0, c.score)}}}, run.table,
                  run.facts, 2, false);
    EXPECT_EQ(run.facts[1].group, run.facts[0].group) << c.name;
    EXPECT_NEAR(run.facts[1].driftPpm - run.facts[0].driftPpm, c.driftPpm, 0.5) << c.name;
  }
}

TEST(RefinedPlacement, AShortTakeKeepsItsDevicesClocks) {
  // Two takes of one recorder and one camera 80 ppm fast: 60 s of the
  // first show the drift; the second shares 10 s, too short to show its
  // own, and its whole clips' peak stands at the middle of them, 0.4 ms
  // past the camera's first sample. Where the second take's clips come from
  // the same two devices, their clocks place that first sample.
  const test::DriftingSound first(21, 62.0), second(22, 18.0);
  const double drift = 80e-6;
  const struct {
    const char* name;
    const char* secondDevices[2];
    double driftPpm, startError;
  } cases[] = {{"same devices", {"device 0", "device 1"}, 80.0, 0.0},
               {"other devices", {"device 2", "device 3"}, 0.0, drift * 5.0}};
  for (const auto& c : cases) {
    std::vector<ClipInput> clips = {{"c0", "c.wav", "device 0"},
                                    {"c1", "c.wav", "device 1"},
                                    {"c2", "c.wav", c.secondDevices[0]},
                                    {"c3", "c.wav", c.secondDevices[1]}};
    std::vector<ClipAudio> audio(4);
    audio[0].signal = first.clip(0.0, 60.0, 0.0, 1);
    audio[1].signal = first.clip(0.0, 60.0, drift, 2);
    audio[2].signal = second.clip(0.0, 10.0, 0.0, 3);
    audio[3].signal = second.clip(0.0, 10.0, drift, 4);
    for (ClipAudio& a : audio) a.duration = static_cast<double>(a.signal.size()) / kRate;
    const std::vector<PairPeaks> pairs = {{0, 1, {peak(drift * 30.0, 300.0f)}},
                                          {2, 3, {peak(drift * 5.0, 300.0f)}}};
    Placed run;
    run.table = initial_placements(audio);
    place_refined(clips, audio, SyncOptions{}, pairs, run.table, run.facts, 2, false);
    EXPECT_NEAR(run.facts[1].driftPpm - run.facts[0].driftPpm, 80.0, 1.0) << c.name;
    EXPECT_NEAR(run.facts[3].driftPpm - run.facts[2].driftPpm, c.driftPpm, 1.0) << c.name;
    EXPECT_NEAR(run.table[3].start - run.table[2].start, c.startError, 0.05e-3) << c.name;
  }
}

TEST(RefinedPlacement, TheGroupSolveOutvotesTheLinkThatJoined) {
  // The strongest pair of clip 3 is off (a reflection the joins took, 3 ms
  // or 1.5 ms away, or 0.4 ms where two reverberant rooms' reflections
  // shift a peak); its pairs with the other clips place it that much
  // earlier.
  for (const double off : {0.003, 0.0015, 0.0004}) {
    const std::vector<PairPeaks> pairs = {
        {0, 1, {peak(1.0, 900.0f)}},       {0, 2, {peak(2.0, 900.0f)}}, {1, 2, {peak(1.0, 900.0f)}},
        {0, 3, {peak(4.0 + off, 300.0f)}}, {1, 3, {peak(3.0, 290.0f)}}, {2, 3, {peak(2.0, 290.0f)}},
    };
    const Placed run = place(4, pairs);
    EXPECT_NEAR(run.table[3].start - run.table[0].start, 4.0, 1e-9) << off;
    EXPECT_NEAR(run.facts[3].residualMs, 0.0, 1e-6) << off;  // the dropped pair no longer counts
  }
}

TEST(RefinedPlacement, TheGroupSolveMovesAClipOnlyWhereTwoOtherDevicesPreferTheNewPlace) {
  // Clips 0, 1 and 2 are tied firmly; clip 3 is joined by its strongest
  // pair 4 s after clip 0. Its pairs with clips 1 and 2 put it 0.35 ms later
  // and 0.06 or 0.1 ms later: the solve would take it 0.11 or 0.13 ms later,
  // which every pair agrees with within a millisecond, as it does with where
  // the clip stands. With clip 2's pair at 0.06 ms only clip 1's prefers the
  // move. Run through the whole placement, and through the group solve with
  // clip 0 or clip 3 as the group's reference: with clip 3, the other three
  // move together against it, and each would seem held by the other two.
  const struct {
    const char* name;
    double withClip2;
    bool moves;
  } cases[] = {
      {"one other device prefers the move", 2.00006, false},
      {"two other devices prefer it", 2.0001, true},
  };
  const std::vector<double> joined = {0.0, 1.0, 2.0, 4.0};
  for (const auto& c : cases) {
    const struct {
      std::uint64_t first, second;
      double offset;
      float score;
    } found[] = {{0, 1, 1.0, 900.0f}, {0, 2, 2.0, 900.0f},     {1, 2, 1.0, 900.0f},
                 {0, 3, 4.0, 300.0f}, {1, 3, 3.00035, 299.0f}, {2, 3, c.withClip2, 298.0f}};
    const auto check = [&](double start, const std::string& how) {
      if (c.moves) {
        EXPECT_GT(start, 4.0001) << c.name << ", " << how;
      } else {
        EXPECT_NEAR(start, 4.0, 1e-9) << c.name << ", " << how;
      }
    };
    std::vector<PairPeaks> peaks;
    std::vector<PairCandidates> pairs;
    for (const auto& f : found) {
      peaks.push_back({f.first, f.second, {peak(f.offset, f.score)}});
      pairs.push_back(candidate(f.first, f.second, f.offset, f.score));
    }
    const Placed run = place(4, peaks);
    check(run.table[3].start - run.table[0].start, "the whole placement");

    for (const std::uint64_t reference : {0u, 3u}) {
      const std::vector<ClipPlacement> table = solve_joined(joined, reference, pairs);
      check(table[3].offset - table[0].offset, "the group solve, reference " + std::to_string(reference));
    }
  }
}

TEST(RefinedPlacement, ClipsThatMovedTogetherStayTogetherWhereSomeOfThemMayNotMove) {
  // Clips 0, 1, 5 and 6 are tied firmly, and so are 2, 3 and 4, clip 2 to
  // each of the others. Pairs between the two sets (links) put the second
  // set 0.7 ms later than the joins did; the solve takes it there. Clip 4's
  // only pair is with clip 2. With one link (clip 3's, with clip 0) that
  // move rests on one device's word: clip 4 stays, so clip 2 loses its word
  // for the move, and clip 3 with it. The whole set stays, each clip where
  // its own pairs put it; a set left torn would have clip 2 0.7 ms off its
  // pair with clip 4. A second link, with another device, moves it whole.
  const std::vector<double> joined = {0.0, 1.0, 10.0, 11.0, 12.0, 5.0, 6.0};
  const double move = 0.0007;
  const struct {
    const char* name;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> links;
    bool moves;
  } cases[] = {
      {"one device's link", {{0, 3}}, false},
      {"links with two devices", {{0, 3}, {1, 4}}, true},
  };
  for (const auto& c : cases) {
    std::vector<PairCandidates> pairs;
    const auto add = [&](std::uint64_t a, std::uint64_t b, double shift, float score) {
      pairs.push_back(candidate(a, b, joined[b] - joined[a] + shift, score));
    };
    for (const auto& [a, b] :
         {std::pair<std::uint64_t, std::uint64_t>{0, 1}, {0, 5}, {0, 6}, {1, 5}, {2, 3}, {2, 4}})
      add(a, b, 0.0, 900.0f);
    for (const auto& [a, b] : c.links) add(a, b, move, 300.0f);
    const std::vector<ClipPlacement> table = solve_joined(joined, 0, pairs);
    for (const std::uint64_t k : {2u, 3u, 4u})
      EXPECT_NEAR(table[k].offset - table[0].offset, joined[k] + (c.moves ? move : 0.0), 1e-7)
          << c.name << ", clip " << k;
  }
}

TEST(RefinedPlacement, AMeasuredLineOutweighsPeaksThatDriftBlurs) {
  // Clip 3 runs 80 ppm slow against clip 0 and shares its sound, so their
  // windows pin its first sample 10 s into clip 0. Clips 1 and 2 are heard
  // by their pairs with 3 (hand-made peaks, their sound unrelated: no line)
  // 2 ms off, anywhere within the 6 ms their 80 ppm blur over 76 s allows.
  // Two blurred pairs do not outvote the line.
  const test::DriftingSound sound(13, 120.0), other(14, 120.0), third(15, 120.0);
  const double drift = -80e-6;
  std::vector<ClipInput> clips;
  std::vector<ClipAudio> audio(4);
  for (unsigned c = 0; c < 4; ++c)
    clips.push_back({"c" + std::to_string(c), "c.wav", "device " + std::to_string(c)});
  audio[0].signal = sound.clip(0.0, 100.0, 0.0, 1);
  audio[1].signal = other.clip(0.0, 100.0, 0.0, 2);
  audio[2].signal = third.clip(0.0, 100.0, 0.0, 3);
  audio[3].signal = sound.clip(10.0, 76.0, drift, 4);
  for (ClipAudio& a : audio) a.duration = static_cast<double>(a.signal.size()) / kRate;
  const double middle = 10.0 + drift * 38.0;  // the whole clips' peak, at the middle of the overlap
  const std::vector<PairPeaks> pairs = {
      {0, 1, {peak(0.0, 200.0f)}},
      {0, 2, {peak(0.0, 200.0f)}},
      {1, 2, {peak(0.0, 200.0f)}},
      {0, 3, {peak(middle, 300.0f)}},
      {1, 3, {peak(middle + 0.002, 150.0f)}},
      {2, 3, {peak(middle + 0.002, 150.0f)}},
  };
  Placed run;
  run.table = initial_placements(audio);
  place_refined(clips, audio, SyncOptions{}, pairs, run.table, run.facts, 2, false);
  EXPECT_NEAR(run.facts[3].driftPpm - run.facts[0].driftPpm, -80.0, 1.0);
  EXPECT_NEAR(run.table[3].start - run.table[0].start, 10.0, 0.2e-3);
}

TEST(RefinedPlacement, AGroupItsPairsDoNotTieKeepsItsPlaces) {
  // Clips 0 and 1 share 60 s of sound, 1's device 50 ppm fast. Clip 2
  // joined them by a search near its clock, 20 s after clip 1; its only
  // pair peaks 35 s away from there. Solving what the pairs tie would put
  // every clip of the group at its start.
  const test::DriftingSound sound(9, 62.0), other(10, 62.0);
  std::vector<ClipInput> clips;
  std::vector<ClipAudio> audio(3);
  for (unsigned c = 0; c < 3; ++c) {
    clips.push_back({"c" + std::to_string(c), "c.wav", "device " + std::to_string(c)});
    audio[c].signal = (c == 2 ? other : sound).clip(0.0, 60.0, c == 1 ? 50e-6 : 0.0, c + 1);
    audio[c].duration = 60.0;
  }
  std::vector<ClipPlacement> table = initial_placements(audio);
  const double offsets[] = {0.0, 50e-6 * 30.0, 20.0};
  for (std::uint64_t c = 0; c < 3; ++c) {
    table[c].group = 0;
    table[c].offset = offsets[c];
  }
  std::vector<PairCandidates> pairs(2);
  pairs[0].first = 0;
  pairs[0].second = 1;
  pairs[0].best = {offsets[1], 300.0f};
  pairs[1].first = 1;
  pairs[1].second = 2;
  pairs[1].best = {55.0, 100.0f};
  std::vector<ClipRefinement> facts(3);
  PairDrifts drifts(audio, 1);
  solve_groups(pairs, clips, audio, drifts, table, facts, false);
  EXPECT_EQ(table[1].offset, offsets[1]);
  EXPECT_EQ(table[2].offset, 20.0);
}

TEST(RefinedPlacement, AClipMovedToItsDirectSoundStaysThereWhereTheWindowsMissIt) {
  // Clip 1 is a far microphone 100 ppm fast, its direct sound buried under
  // a reflection 20 ms later: the windows follow the reflection and show no
  // peak at the direct sound, which only the whole clips' peaks hold. Where
  // the echo choice moved the clip there, the solve keeps it; where the
  // joins alone put it beside the strongest peak, the line's reflection
  // holds, 20 ms off.
  const test::DriftingSound sound(21, 62.0);
  const double rate = 100e-6, middle = rate * 30.0;
  std::vector<ClipInput> clips;
  std::vector<ClipAudio> audio(2);
  for (unsigned c = 0; c < 2; ++c) {
    clips.push_back({"c" + std::to_string(c), "c.wav", "device " + std::to_string(c)});
    audio[c].signal = sound.clip(0.0, 60.0, c == 1 ? rate : 0.0, c + 1);
    audio[c].duration = 60.0;
  }
  const std::vector<float> direct = audio[1].signal;
  for (std::size_t i = 40; i < direct.size(); ++i) audio[1].signal[i] = 0.1f * direct[i] + direct[i - 40];
  std::vector<PairCandidates> pairs(1);
  pairs[0].first = 0;
  pairs[0].second = 1;
  pairs[0].best = {middle - 0.020, 300.0f};
  pairs[0].echoes = {{middle, 150.0f}};
  for (const bool moved : {true, false}) {
    std::vector<ClipPlacement> table = initial_placements(audio);
    for (ClipPlacement& p : table) p.group = 0;
    table[1].offset = pairs[0].best.offset;
    PairDrifts drifts(audio, 1);
    measure_group_drifts(pairs, audio, table, drifts);
    table[1].offset = middle;
    std::vector<ClipRefinement> facts(2);
    facts[1].onDirectSound = moved;
    solve_groups(pairs, clips, audio, drifts, table, facts, false);
    EXPECT_NEAR(table[1].offset - table[0].offset, moved ? 0.0 : -0.020, 0.5e-3) << "moved " << moved;
  }
}

TEST(RefinedPlacement, ADriftingPairReadAtAReflectionGoesBackWhereTheOthersAgree) {
  // Clip 0 keeps time; clip 1 runs 40 ppm fast from 5 s for a minute; clip
  // 2 runs 80 ppm fast from 10 s for four, with a reflection 8 ms late at
  // 0.6 of its direct sound. The blurred whole clips' peak of 0 and 2 lies
  // nearer the reflection, so that pair, the longest, reads its line there
  // and outweighs each shorter pair through clip 1. Those agree with the
  // line's strongest peak, the direct sound, and the pair goes back to it.
  const test::DriftingSound sound(23, 252.0);
  const double drifts[] = {0.0, 40e-6, 80e-6}, starts[] = {0.0, 5.0, 10.0}, lengths[] = {250.0, 60.0, 240.0};
  std::vector<ClipInput> clips;
  std::vector<ClipAudio> audio(3);
  for (unsigned c = 0; c < 3; ++c) {
    clips.push_back({"c" + std::to_string(c), "c.wav", "device " + std::to_string(c)});
    audio[c].signal = sound.clip(starts[c], lengths[c], drifts[c], c + 1);
    audio[c].duration = lengths[c];
  }
  const std::vector<float> direct = audio[2].signal;
  for (std::size_t i = 16; i < direct.size(); ++i) audio[2].signal[i] = direct[i] + 0.6f * direct[i - 16];
  // The lags at the middle of each pair's overlap.
  const double middle01 = 5.0 + 40e-6 * 30.0, middle02 = 10.0 + 80e-6 * 120.0,
               middle12 = 5.0 / (1.0 + 40e-6) + 40e-6 * 27.5;
  const struct {
    std::uint64_t first, second;
    double peak;
  } peaks[] = {{0, 1, middle01}, {0, 2, middle02 - 0.013}, {1, 2, middle12}};
  std::vector<PairCandidates> pairs;
  for (const auto& p : peaks) {
    pairs.emplace_back();
    pairs.back().first = p.first;
    pairs.back().second = p.second;
    pairs.back().best = {p.peak, 300.0f};
  }
  std::vector<ClipPlacement> table = initial_placements(audio);
  const double offsets[] = {0.0, middle01, middle02 - 0.0085};
  for (std::uint64_t c = 0; c < 3; ++c) {
    table[c].group = 0;
    table[c].offset = offsets[c];
  }
  std::vector<ClipRefinement> facts(3);
  PairDrifts measured(audio, 1);
  solve_groups(pairs, clips, audio, measured, table, facts, false);
  // The timeline keeps one clip's clock; clip 0's seconds run at its rate.
  const double second = 1.0 + facts[0].driftPpm * 1e-6;
  EXPECT_NEAR((table[2].offset - table[0].offset) / second, 10.0, 0.3e-3);
  EXPECT_NEAR((table[1].offset - table[0].offset) / second, 5.0, 0.3e-3);
}

TEST(RefinedPlacement, AJoinTheDevicesClocksContradictIsRefused) {
  // Three takes of a recorder and a camera whose clock runs 20 s ahead; the
  // camera starts 1 s after the recorder. In the third take the pair's only
  // peak, a modest one, is a loop's other period, 13 s off: the first two
  // takes' clocks refuse it, and the clocks place the third take as the
  // default mode places clips that nothing joined.
  const struct {
    const char* name;
    double thirdOffset;
    bool joined;
  } cases[] = {{"in place", 1.0, true}, {"a loop's period off", 14.0, false}};
  for (const auto& c : cases) {
    std::vector<ClipInput> clips;
    std::vector<ClipAudio> audio(6);
    for (unsigned k = 0; k < 6; ++k) {
      clips.push_back({"c" + std::to_string(k), "c.wav", k % 2 ? "camera" : "recorder"});
      audio[k].duration = 30.0;
      audio[k].hasClock = true;
      audio[k].clockStart = 1000.0 + 200.0 * (k / 2) + (k % 2 ? 21.0 : 0.0);
    }
    const std::vector<PairPeaks> pairs = {
        {0, 1, {peak(1.0, 300.0f)}}, {2, 3, {peak(1.0, 300.0f)}}, {4, 5, {peak(c.thirdOffset, 40.0f)}}};
    Placed run;
    run.table = initial_placements(audio);
    place_refined(clips, audio, SyncOptions{}, pairs, run.table, run.facts, 2, false);
    EXPECT_EQ(run.facts[5].group == run.facts[4].group, c.joined) << c.name;
    EXPECT_EQ(run.table[5].status, c.joined ? ClipStatus::synced : ClipStatus::placedByTime) << c.name;
    EXPECT_NEAR(run.table[5].start - run.table[4].start, 1.0, 1e-9) << c.name;
  }
}

TEST(RefinedPlacement, TheOrderOfThePairsChangesNothing) {
  std::vector<PairPeaks> pairs;
  for (std::uint64_t i = 0; i < 6; ++i)
    for (std::uint64_t j = i + 1; j < 6; ++j)
      pairs.push_back({i,
                       j,
                       {peak(static_cast<double>(j - i) * 3.0 + 0.0001 * static_cast<double>((i * 7 + j) % 5),
                             static_cast<float>(100 + (i * 13 + j * 7) % 40))}});
  const Placed forward = place(6, pairs);
  std::reverse(pairs.begin(), pairs.end());
  const Placed backward = place(6, pairs);
  for (std::size_t c = 0; c < 6; ++c) {
    EXPECT_EQ(forward.table[c].start, backward.table[c].start) << c;
    EXPECT_EQ(forward.facts[c].residualMs, backward.facts[c].residualMs) << c;
    EXPECT_EQ(forward.facts[c].group, 1) << c;
  }
}

}  // namespace
}  // namespace velmo
