#include "correlation/lag_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace velmo {
namespace {

// Points every 16 s along `seconds` on the line 2.5 s + 80 ppm, with
// Gaussian scatter of `jitter` seconds; every `wrongEvery`-th point (when
// not 0) is thrown up to half a second off, as a window that locked onto
// another peak.
std::vector<LagPoint> line_points(double seconds, double jitter, int wrongEvery, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> scatter(0.0, jitter);
  std::uniform_real_distribution<double> wrong(-0.5, 0.5);
  std::vector<LagPoint> points;
  int k = 0;
  for (double t = 8.0; t < seconds; t += 16.0, ++k) {
    double y = 2.5 + 80e-6 * t + scatter(gen);
    if (wrongEvery != 0 && k % wrongEvery == 1) y += wrong(gen);
    points.push_back({t, y, 1.0});
  }
  return points;
}

TEST(LagLine, RecoversOffsetAndRateThroughScatterAndWrongWindows) {
  const struct {
    const char* name;
    double seconds, jitter;
    int wrongEvery;
  } cases[] = {
      {"clean, two minutes", 120.0, 0.0, 0},
      {"scatter, ten minutes", 600.0, 1e-4, 0},
      {"scatter, every third window wrong", 600.0, 1e-4, 3},
      {"scatter, every fourth window wrong, an hour", 3600.0, 1e-4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LagPoint> points = line_points(c.seconds, c.jitter, c.wrongEvery, 5);
    const LagLine line = fit_lag_line(points);
    ASSERT_TRUE(line.found);
    // The estimates lie within four of their own standard deviations, and
    // those are small enough to be worth having.
    EXPECT_NEAR(line.offset, 2.5, 4.0 * line.offsetSd + 1e-9);
    EXPECT_NEAR(line.rate, 80e-6, 4.0 * line.rateSd + 1e-12);
    EXPECT_LT(line.offsetSd, 1e-4);
    EXPECT_LT(line.rateSd * c.seconds, 2e-4);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const bool wrong = c.wrongEvery != 0 && static_cast<int>(i) % c.wrongEvery == 1;
      const double off = std::fabs(points[i].offset - (2.5 + 80e-6 * points[i].time));
      if (wrong && off > 0.01) {
        EXPECT_FALSE(line.inlier[i]) << i;
      } else if (!wrong) {
        EXPECT_TRUE(line.inlier[i]) << i;
      }
    }
  }
}

TEST(LagLine, HeavierPointsCountMore) {
  // Two sets of points on lines 1 ms apart: the heavy set decides.
  std::vector<LagPoint> points;
  for (int k = 0; k < 6; ++k) {
    const double t = 10.0 * k;
    points.push_back({t, 1.000 + 1e-5 * (k % 2), 100.0});
    points.push_back({t + 5.0, 1.000 + 2e-5 * (k % 2), 1.0});
  }
  const LagLine line = fit_lag_line(points);
  ASSERT_TRUE(line.found);
  EXPECT_NEAR(line.offset, 1.000005, 3e-6);
}

TEST(LagLine, StatesEachWindowsOwnErrorEvenWhenThePointsFitExactly) {
  // Three windows that happen to lie on one line still leave the rate
  // uncertain by what one window's lag may be off (10 us, over +-16 s).
  const LagLine line = fit_lag_line({{0.0, 1.0, 4.0}, {16.0, 1.0 + 16e-6, 4.0}, {32.0, 1.0 + 32e-6, 4.0}});
  ASSERT_TRUE(line.found);
  EXPECT_NEAR(line.rate, 1e-6, 1e-12);
  EXPECT_NEAR(line.rateSd, 1e-5 / std::sqrt(2.0 * 16.0 * 16.0), 1e-9);
  EXPECT_NEAR(line.offsetSd, std::sqrt(1e-10 / 3.0 + 16.0 * 16.0 * line.rateSd * line.rateSd), 1e-9);
}

TEST(LagLine, NeedsThreePointsAtTwoTimes) {
  EXPECT_FALSE(fit_lag_line({}).found);
  EXPECT_FALSE(fit_lag_line({{0.0, 1.0, 1.0}, {16.0, 1.0, 1.0}}).found);
  EXPECT_FALSE(fit_lag_line({{5.0, 1.0, 1.0}, {5.0, 1.1, 1.0}, {5.0, 1.2, 1.0}}).found);
  EXPECT_TRUE(fit_lag_line({{0.0, 1.0, 1.0}, {16.0, 1.0, 1.0}, {32.0, 1.0, 1.0}}).found);
}

}  // namespace
}  // namespace velmo
