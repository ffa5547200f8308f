#include "timeline/rate_logarithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmo {
namespace {

// A few units in the last place of the larger of the two.
void expect_close(double got, double want, double ulps) {
  const double unit = std::numeric_limits<double>::epsilon() * std::fabs(want);
  EXPECT_NEAR(got, want, ulps * unit) << want;
}

TEST(RateLogarithm, AgreesWithTheLibraryOverEveryRateAClockCanHave) {
  // From a part in a billion (a clock that keeps time) through the tens of
  // ppm cameras drift, to rates far past any clock's.
  const double rates[] = {1e-12, 3.7e-9, 1e-7, 2.5e-6, 47.3e-6, 120e-6, 1e-3, 0.02, 0.3, 0.49};
  for (double magnitude : rates) {
    for (double rate : {magnitude, -magnitude}) {
      SCOPED_TRACE(rate);
      expect_close(rate_logarithm(rate), std::log1p(rate), 4);
      expect_close(rate_from_logarithm(rate), std::expm1(rate), 4);
      expect_close(rate_from_logarithm(rate_logarithm(rate)), rate, 8);
    }
  }
  EXPECT_EQ(rate_logarithm(0.0), 0.0);
  EXPECT_EQ(rate_from_logarithm(0.0), 0.0);
}

TEST(RateLogarithm, RatesComposeAsTheirLogarithmsAdd) {
  // A camera 50 ppm slow against a recorder that is 30 ppm fast.
  const double a = 50e-6, b = -30e-6;
  expect_close(rate_from_logarithm(rate_logarithm(a) + rate_logarithm(b)), a + b + a * b, 4);
}

TEST(RateLogarithm, ANonNumberEndsTheSeries) {
  EXPECT_TRUE(std::isnan(rate_logarithm(std::nan(""))));
  EXPECT_TRUE(std::isnan(rate_from_logarithm(std::nan(""))));
}

}  // namespace
}  // namespace velmo
