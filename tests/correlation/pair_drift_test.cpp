#include "correlation/pair_drift.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "correlation/pair_matching.h"
#include "correlation/smeared_peak.h"
#include "support/drifting_sound.h"

namespace velmo {
namespace {

constexpr double kRate = 2000.0;

// The search reach a caller uses: the drift a device may plausibly have
// (300 ppm) over the overlap, plus a margin for the whole clips' peak.
double reach_for(double overlapSeconds) { return 300e-6 * overlapSeconds + 0.05; }

TEST(PairDrift, PlacesBothEndsOfADriftingClip) {
  // The first clip is the reference; the second starts 40 s into it and runs
  // `drift` slow, so its moment t lies at 40 + t * (1 + drift) on the
  // first clip's clock. The last four overlaps are shorter than three 8 s
  // windows: they get three windows of a third each.
  const struct {
    double ppm, minutes;
  } cases[] = {
      {0, 2},    {10, 2},    {-10, 2},    {50, 2},      {-50, 2},   {100, 2},   {-100, 2}, {200, 2},
      {-200, 2}, {0, 10},    {10, 10},    {-50, 10},    {100, 10},  {-100, 10}, {200, 10}, {-200, 10},
      {0, 60},   {-200, 60}, {150, 0.25}, {-120, 0.25}, {200, 0.2}, {0, 0.2},
  };
  const test::DriftingSound sound(11, 3720.0);
  WindowScratch scratch;
  for (const auto& c : cases) {
    const double drift = c.ppm * 1e-6, seconds = c.minutes * 60.0;
    SCOPED_TRACE(testing::Message() << c.ppm << " ppm over " << c.minutes << " min");
    const std::vector<float> a = sound.clip(0.0, seconds + 60.0, 0.0, 1);
    const std::vector<float> b = sound.clip(40.0, seconds, drift, 2);
    // The whole clips' peak lands near the middle of the overlap.
    const double guess = 40.0 + drift * seconds / 2.0 + 0.004;
    const PairDrift d = estimate_pair_drift(a, b, guess, reach_for(seconds), scratch);
    ASSERT_TRUE(d.found);
    EXPECT_NEAR(d.offset, 40.0, 0.5e-3);
    const double end = static_cast<double>(b.size()) / kRate;
    EXPECT_NEAR(d.offset + end * d.rate, 40.0 + end * drift, 0.5e-3);
    if (c.minutes >= 10) {
      EXPECT_NEAR(d.rate, drift, 0.25e-6);
    }
    EXPECT_NEAR(d.rate, drift, 5.0 * d.rateSd + 0.05e-6);
    // A window's peak stands out less the shorter the window.
    EXPECT_GT(d.score, c.minutes >= 2 ? 50.0f : 35.0f);
    EXPECT_EQ(d.agreeing, d.windows);
  }
}

TEST(PairDrift, ShowsTheDirectSoundBesideAStrongerReflection) {
  // A far microphone at -80 ppm hears the room's reflection 6 ms after the
  // direct sound and twice as loud: the windows follow the reflection,
  // which places the clip 6 ms early, and their summed correlation shows
  // the direct sound 6 ms later.
  const double seconds = 120.0, drift = -80e-6;
  const std::size_t delay = 12;  // analysis samples: 6 ms
  const test::DriftingSound sound(41, 200.0);
  const std::vector<float> a = sound.clip(0.0, 180.0, 0.0, 1);
  const std::vector<float> direct = sound.clip(40.0, seconds, drift, 2);
  std::vector<float> b(direct.size());
  for (std::size_t i = 0; i < b.size(); ++i)
    b[i] = 0.5f * direct[i] + (i >= delay ? direct[i - delay] : 0.0f);

  WindowScratch scratch;
  const PairDrift d = estimate_pair_drift(a, b, 40.0 + drift * seconds / 2.0, reach_for(seconds), scratch);
  ASSERT_TRUE(d.found);
  EXPECT_NEAR(d.offset, 40.0 - 0.006, 0.5e-3);
  EXPECT_NEAR(d.rate, drift, 1e-6);
  const auto direct_sound = std::find_if(d.otherPeaks.begin(), d.otherPeaks.end(), [](const LinePeak& p) {
    return std::fabs(p.shift - 0.006) <= 0.2e-3;
  });
  EXPECT_NE(direct_sound, d.otherPeaks.end());
}

TEST(PairDrift, WindowsReadOnSeveralWorkersGiveTheSameLineBitForBit) {
  // 20 minutes: more windows than are kept between readings, so some are
  // whitened anew on each. A reflection 6 ms after the direct sound gives
  // the summed correlation a second peak, which must add up alike.
  const double seconds = 1200.0, drift = -50e-6;
  const test::DriftingSound sound(61, 1300.0);
  const std::vector<float> a = sound.clip(0.0, 1260.0, 0.0, 1);
  const std::vector<float> direct = sound.clip(40.0, seconds, drift, 2);
  std::vector<float> b(direct.size());
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = direct[i] + (i >= 12 ? 0.6f * direct[i - 12] : 0.0f);
  const double guess = 40.0 + drift * seconds / 2.0;

  WindowScratch one(1);
  const PairDrift alone = estimate_pair_drift(a, b, guess, reach_for(seconds), one);
  ASSERT_TRUE(alone.found);
  ASSERT_FALSE(alone.otherPeaks.empty());
  for (const int workers : {2, 5}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    WindowScratch several(workers);
    const PairDrift d = estimate_pair_drift(a, b, guess, reach_for(seconds), several);
    EXPECT_EQ(d.offset, alone.offset);
    EXPECT_EQ(d.rate, alone.rate);
    EXPECT_EQ(d.rateSd, alone.rateSd);
    EXPECT_EQ(d.centre, alone.centre);
    EXPECT_EQ(d.score, alone.score);
    EXPECT_EQ(d.windows, alone.windows);
    ASSERT_EQ(d.otherPeaks.size(), alone.otherPeaks.size());
    for (std::size_t k = 0; k < d.otherPeaks.size(); ++k) {
      EXPECT_EQ(d.otherPeaks[k].shift, alone.otherPeaks[k].shift);
      EXPECT_EQ(d.otherPeaks[k].score, alone.otherPeaks[k].score);
    }
  }
}

TEST(PairDrift, ReadsAtTrialRatesWhereFastDriftBlursShortWindows) {
  // 36 s of a device 250 ppm fast, under noise 12 dB louder than the
  // sound: read at the clocks' common rate, each 9 s window's peak is
  // spread over 4 lags and none stands out; read near its own rate, they do.
  const double seconds = 36.0, drift = 250e-6;
  const test::DriftingSound sound(51, 80.0);
  const std::vector<float> a = sound.clip(0.0, 70.0, 0.0, 1);
  std::vector<float> b = sound.clip(20.0, seconds, drift, 2);
  std::mt19937 gen(3);
  std::normal_distribution<float> noise(0.0f, 4.0f);
  for (float& x : b) x += noise(gen);
  const double guess = 20.0 + drift * seconds / 2.0;

  WindowScratch scratch;
  const PairDrift plain = estimate_pair_drift(a, b, guess, reach_for(seconds), scratch);
  EXPECT_FALSE(plain.found);
  const PairDrift tried =
      estimate_pair_drift(a, b, guess, reach_for(seconds), scratch, TrialRates::kWhereNoLine);
  ASSERT_TRUE(tried.found);
  EXPECT_NEAR(tried.offset, 20.0, 0.5e-3);
  EXPECT_NEAR(tried.rate, drift, 3e-6);
}

TEST(PairDrift, UnrelatedSoundFindsNoLine) {
  const test::DriftingSound one(21, 700.0), other(22, 700.0);
  const std::vector<float> a = one.clip(0.0, 600.0, 0.0, 1), b = other.clip(0.0, 500.0, 0.0, 2);
  WindowScratch scratch;
  for (const TrialRates trials : {TrialRates::kNone, TrialRates::kWhereNoLine}) {
    const PairDrift d = estimate_pair_drift(a, b, 30.0, 0.5, scratch, trials);
    EXPECT_FALSE(d.found && d.score >= 15.0f);
  }
}

TEST(PairDrift, FindsAPairThatDriftSmearedOutOfTheWholeClipsPeak) {
  // A device at +100 ppm against a 26-minute take: the whole clips' peak is
  // spread over 300 lags and barely stands out, but a run of lags gathers it
  // and the windows confirm it with a clear score.
  const double seconds = 26.0 * 60.0, drift = 100e-6;
  const test::DriftingSound sound(31, seconds + 30.0);
  const std::vector<float> a = sound.clip(0.0, seconds + 20.0, 0.0, 1);
  const std::vector<float> b = sound.clip(12.0, seconds, drift, 2);

  int log2 = 1;
  while ((std::size_t{1} << log2) < a.size() + b.size()) ++log2;
  const RealFft plan(log2);
  LargeBuffer<float> padded;
  ClipSpectrum sa, sb;
  whiten_clip(plan, a, padded, sa);
  whiten_clip(plan, b, padded, sb);
  PairScratch pair;
  const PairOutcome whole = match_pair(plan, sa, sb, a.size(), b.size(), 4000, pair);
  const std::int64_t lo = 4000 - static_cast<std::int64_t>(b.size());
  const std::int64_t hi = static_cast<std::int64_t>(a.size()) - 4000;
  const SmearedPeak smeared = find_smeared_peak(pair.correlation, lo, hi, 1024);
  ASSERT_TRUE(smeared.found);
  EXPECT_GT(smeared.score, 2.0f * whole.score);
  const double middle = (12.0 + drift * seconds / 2.0) * kRate;
  EXPECT_NEAR(smeared.centre, middle, static_cast<double>(smeared.width));

  WindowScratch scratch;
  const PairDrift d = estimate_pair_drift(a, b, smeared.centre / kRate,
                                          static_cast<double>(smeared.width) / kRate + 0.05, scratch);
  ASSERT_TRUE(d.found);
  EXPECT_GT(d.score, 100.0f);
  EXPECT_NEAR(d.offset, 12.0, 0.5e-3);
  EXPECT_NEAR(d.rate, drift, 0.25e-6);
  RecordProperty("whole clips' score", std::to_string(whole.score));
  RecordProperty("smeared score", std::to_string(smeared.score));
}

}  // namespace
}  // namespace velmo
