#include "timeline/clip_rates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmo {
namespace {

// The rate of b against a, for clips whose moments t lie at t * (1 + drift).
double relative(double driftA, double driftB) { return (1.0 + driftB) / (1.0 + driftA) - 1.0; }

TEST(ClipRates, OneRatePerClipFromEveryPair) {
  // A recorder (reference), two cameras at +50 and -30 ppm and a phone at
  // +180 ppm; the phone's pair with the recorder measured 10 ppm off, a
  // window run that locked onto a neighbouring peak.
  const std::vector<double> truth = {0.0, 50e-6, -30e-6, 180e-6};
  const double sd = 0.05e-6;
  std::vector<RatedPair> pairs = {
      {0, 1, relative(truth[0], truth[1]), sd}, {0, 2, relative(truth[0], truth[2]), sd},
      {1, 2, relative(truth[1], truth[2]), sd}, {1, 3, relative(truth[1], truth[3]), sd},
      {2, 3, relative(truth[2], truth[3]), sd}, {0, 3, relative(truth[0], truth[3]) + 10e-6, sd},
  };
  const std::vector<ClipRate> rates = solve_clip_rates(4, pairs, {600.0, 300.0, 300.0, 300.0});
  for (std::size_t k = 0; k < truth.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(rates[k].known);
    EXPECT_NEAR(rates[k].drift, truth[k], 0.01e-6);
  }
}

TEST(ClipRates, TheBetterMeasuredPairWeighsMore) {
  // Two measurements of one camera disagree by 1 ppm: the one with a tenth
  // of the spread (a longer overlap) decides.
  const std::vector<RatedPair> pairs = {{0, 1, 20e-6, 0.05e-6}, {0, 2, 0.0, 0.5e-6}, {2, 1, 21e-6, 0.5e-6}};
  const std::vector<ClipRate> rates = solve_clip_rates(3, pairs, {600.0, 300.0, 300.0});
  EXPECT_NEAR(relative(rates[0].drift, rates[1].drift), 20e-6, 0.05e-6);
}

TEST(ClipRates, AClipIsKnownOnlyAsWellAsItsTiesToTheClock) {
  // Clips 0 and 1 keep time, and clip 0, the longer, keeps the clock. Clip 2
  // is tied to clip 1 by a poor pair (46 ppm of spread) and closely to clip
  // 3, which nothing else ties. Clip 2's rate against the clock is as
  // uncertain as that poor pair, and clip 3's more so, however closely the
  // two are tied to each other.
  const std::vector<RatedPair> pairs = {{0, 1, 0.0, 0.1e-6}, {1, 2, 40e-6, 46e-6}, {2, 3, 117e-6, 3e-6}};
  const std::vector<ClipRate> rates = solve_clip_rates(4, pairs, {600.0, 300.0, 300.0, 300.0});
  const double sd[] = {0.0, 0.1e-6, std::hypot(0.1e-6, 46e-6), std::hypot(0.1e-6, 46e-6, 3e-6)};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(rates[k].sd, sd[k], 1e-12) << k;
}

TEST(ClipRates, DriftsAreToldAgainstTheClockMostClipsKeep) {
  // The group grew from a phone at +40 ppm; three clips that keep time read
  // 0 and the phone +40, and so would a clip no pair measured.
  const std::vector<RatedPair> pairs = {
      {0, 1, relative(40e-6, 0.0), 0.1e-6}, {0, 2, relative(40e-6, 0.0), 0.1e-6}, {1, 3, 0.0, 0.1e-6}};
  const std::vector<ClipRate> rates = solve_clip_rates(5, pairs, std::vector<double>(5, 300.0));
  const double want[] = {40e-6, 0.0, 0.0, 0.0, 0.0};
  for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(rates[k].drift, want[k], 1e-12) << k;
  EXPECT_FALSE(rates[4].known);
}

TEST(ClipRates, OfTwoClipsTheLongerKeepsTheClock) {
  // A 900 s take and a 400 s one whose clocks differ by 30 ppm: the longer
  // keeps the clock, whichever of the two comes first.
  struct Case {
    std::vector<double> lengths;
    double want[2];
  };
  const Case cases[] = {{{900.0, 400.0}, {0.0, -30e-6}}, {{400.0, 900.0}, {relative(-30e-6, 0.0), 0.0}}};
  for (const Case& c : cases) {
    const std::vector<ClipRate> rates =
        solve_clip_rates(2, {{0, 1, relative(0.0, -30e-6), 0.05e-6}}, c.lengths);
    for (std::size_t k = 0; k < 2; ++k)
      EXPECT_NEAR(rates[k].drift, c.want[k], 1e-12) << c.lengths[0] << " " << k;
  }
}

TEST(ClipRates, EachTiedSetKeepsItsOwnClock) {
  // Clips 2 and 3 share a long overlap but none long enough with 0 or 1:
  // each two are told against the longer of them; clip 4 no pair measured.
  const std::vector<ClipRate> rates = solve_clip_rates(5, {{0, 1, 40e-6, 0.1e-6}, {2, 3, 70e-6, 0.1e-6}},
                                                       {400.0, 300.0, 300.0, 500.0, 300.0});
  const double want[] = {0.0, 40e-6, relative(70e-6, 0.0), 0.0, 0.0};
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(rates[k].known, k != 4) << k;
    EXPECT_NEAR(rates[k].drift, want[k], 1e-12) << k;
  }
}

TEST(ClipRates, AGroupTakesItsDevicesClocksWhereTheyTieMostOfIt) {
  // Devices 0 and 1 tied (1 runs 40 ppm fast), 2 and 3 tied to each other
  // only, 4 to none.
  std::vector<ClipRate> clocks(5);
  clocks[0] = {true, 0.0, 0.0, 0};
  clocks[1] = {true, 40e-6, 0.1e-6, 0};
  clocks[2] = {true, 0.0, 0.0, 2};
  clocks[3] = {true, -30e-6, 0.1e-6, 2};
  struct Case {
    const char* name;
    std::vector<std::size_t> devices;
    std::vector<bool> known;  // empty: the group's own pairs decide
  };
  const Case cases[] = {
      {"every clip tied", {0, 1, 1}, {true, true, true}},
      {"two of three tied", {0, 1, 4}, {true, true, false}},
      {"half tied", {0, 1, 2, 3}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<ClipRate> rates =
        rates_from_devices(c.devices, clocks, std::vector<double>(c.devices.size(), 300.0));
    ASSERT_EQ(rates.size(), c.known.size()) << c.name;
    for (std::size_t k = 0; k < rates.size(); ++k) {
      EXPECT_EQ(rates[k].known, c.known[k]) << c.name << " " << k;
      if (!rates[k].known) continue;
      // Device 1's clips read 40 ppm against device 0's, whichever keeps the
      // group's clock.
      const double want = c.devices[k] == 1 ? 40e-6 : 0.0;
      EXPECT_NEAR(relative(rates[0].drift, rates[k].drift), want, 1e-12) << c.name << " " << k;
    }
  }
}

}  // namespace
}  // namespace velmo
