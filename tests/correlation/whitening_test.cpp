#include "correlation/whitening.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace velmo {
namespace {

std::vector<float> noise(std::size_t n, unsigned seed, float scale = 1.0f) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> dist(0.0f, scale);
  std::vector<float> x(n);
  for (float& v : x) v = dist(gen);
  return x;
}

ClipSpectrum whiten(const RealFft& plan, const std::vector<float>& signal) {
  LargeBuffer<float> padded;
  ClipSpectrum out;
  whiten_clip(plan, signal, padded, out);
  return out;
}

float magnitude(const ClipSpectrum& s, std::size_t k) { return std::hypot(s.re[k], s.im[k]); }

TEST(WhitenedSpectra, SignalsWithoutVariationGiveAllZeros) {
  const RealFft plan(13);
  const struct {
    const char* name;
    std::vector<float> signal;
  } cases[] = {
      {"empty", {}},
      {"silence", std::vector<float>(5000, 0.0f)},
      {"DC offset", std::vector<float>(5000, 0.3f)},
  };
  for (const auto& c : cases) {
    const ClipSpectrum s = whiten(plan, c.signal);
    ASSERT_EQ(s.re.size(), 4096u) << c.name;
    ASSERT_EQ(s.im.size(), 4096u) << c.name;
    for (std::size_t k = 0; k < 4096; ++k) {
      ASSERT_EQ(s.re[k], 0.0f) << c.name << " bin " << k;
      ASSERT_EQ(s.im[k], 0.0f) << c.name << " bin " << k;
    }
  }
}

// The definition written out bin by bin: the mean-free signal padded with
// zeros to N, the plan's forward transform, bin 0 cleared, every bin divided
// by its magnitude^0.8 plus the floor. Whitening runs the magnitudes and the
// divisions several bins at a time; the bits must not notice, on plans with
// fewer bins than a vector holds as well.
TEST(WhitenedSpectra, MatchTheirDefinitionBitForBit) {
  for (int log2n : {2, 12}) {
    const RealFft plan(log2n);
    const std::uint64_t n = plan.size(), m = plan.half();
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{3},
                               static_cast<std::size_t>(n / 2 + 1), static_cast<std::size_t>(n)}) {
      const std::vector<float> x = noise(length, static_cast<unsigned>(length) + 7, 0.2f);
      std::vector<float> padded(n, 0.0f);
      if (length > 0) {
        double sum = 0.0;
        for (float v : x) sum += static_cast<double>(v);
        const float mean = static_cast<float>(sum / static_cast<double>(length));
        for (std::size_t i = 0; i < length; ++i) padded[i] = x[i] - mean;
      }
      std::vector<float> re(m), im(m), w(m);
      plan.forward(padded.data(), re.data(), im.data());
      re[0] = 0.0f;
      im[0] = 0.0f;
      double total = 0.0;
      for (std::size_t k = 0; k < m; ++k) {
        w[k] = powf(sqrtf(re[k] * re[k] + im[k] * im[k]), 0.8f);
        total += static_cast<double>(w[k]);
      }
      const float floorF = static_cast<float>(std::max(1e-12, (total / static_cast<double>(m)) * 0.01));
      for (std::size_t k = 0; k < m; ++k) {
        re[k] = re[k] / (w[k] + floorF);
        im[k] = im[k] / (w[k] + floorF);
      }
      const ClipSpectrum s = whiten(plan, x);
      ASSERT_EQ(s.re.size(), m);
      EXPECT_EQ(std::memcmp(s.re.data(), re.data(), m * sizeof(float)), 0)
          << "N " << n << ", length " << length;
      EXPECT_EQ(std::memcmp(s.im.data(), im.data(), m * sizeof(float)), 0)
          << "N " << n << ", length " << length;
    }
  }
}

TEST(WhitenedSpectra, StrongAndWeakTonesEndUpNearlyAlike) {
  // Amplitudes 1 and 0.01 on exact bins: after whitening their magnitudes
  // differ by only 0.01^0.2, and bin 0 is exactly zero.
  const RealFft plan(14);
  const std::size_t n = 16384, strong = 300, weak = 2100;
  std::vector<float> x(n);
  for (std::size_t t = 0; t < n; ++t) {
    const double u = 6.283185307179586 * static_cast<double>(t) / static_cast<double>(n);
    x[t] = static_cast<float>(std::cos(u * strong) + 0.01 * std::sin(u * weak));
  }
  const ClipSpectrum s = whiten(plan, x);
  EXPECT_EQ(s.re[0], 0.0f);
  EXPECT_EQ(s.im[0], 0.0f);
  EXPECT_NEAR(magnitude(s, weak) / magnitude(s, strong), std::pow(0.01, 0.2), 1e-3);
  EXPECT_GT(s.re[strong], 0.0f);  // a cosine stays real and positive
  EXPECT_LT(s.im[weak], 0.0f);    // a sine stays imaginary and negative
  EXPECT_LT(magnitude(s, 1000), 1e-3f * magnitude(s, weak));
}

TEST(WhitenedSpectra, ABinAtTheFloorKeepsHalfItsWeight) {
  // Half the bins at magnitude S and one weak bin at r S: the floor is a
  // hundredth of the mean weight, about 0.005 S^0.8, and r is chosen so that
  // the weak bin's own weight (r S)^0.8 equals it.
  const RealFft plan(13);
  const std::size_t n = 8192, m = 4096, weak = 3000;
  std::vector<float> re(m, 0.0f), im(m, 0.0f), x(n);
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> phase(0.0f, 6.2831855f);
  for (std::size_t k = 1; k < m / 2; ++k) {
    re[k] = std::cos(phase(gen));
    im[k] = std::sin(phase(gen));
    const float norm = std::hypot(re[k], im[k]);
    re[k] /= norm;
    im[k] /= norm;
  }
  const double r = std::pow(0.005, 1.25);
  re[weak] = static_cast<float>(r);
  plan.inverse(re.data(), im.data(), x.data());  // forward(x) is N/2 times these bins
  const ClipSpectrum s = whiten(plan, x);

  const double strongMag = n / 2.0, weakMag = r * strongMag;
  const double floor = 0.01 * ((m / 2 - 1) * std::pow(strongMag, 0.8) + std::pow(weakMag, 0.8)) / m;
  const double want =
      (weakMag / (std::pow(weakMag, 0.8) + floor)) / (strongMag / (std::pow(strongMag, 0.8) + floor));
  EXPECT_NEAR(magnitude(s, weak) / magnitude(s, 100), want, 0.01 * want);
  EXPECT_NEAR(want, std::pow(r, 0.2) / 2, 0.02 * want);  // halved by the floor
}

TEST(WhitenedSpectra, ScalingAClipScalesEveryBinByItsFifthRoot) {
  const RealFft plan(13);
  const std::vector<float> x = noise(6000, 3);
  const ClipSpectrum base = whiten(plan, x);
  for (float g : {0.001f, 7.0f, 300.0f}) {
    std::vector<float> y = x;
    for (float& v : y) v *= g;
    const ClipSpectrum scaled = whiten(plan, y);
    const double factor = std::pow(static_cast<double>(g), 0.2);
    for (std::size_t k = 1; k < 4096; ++k) {
      ASSERT_NEAR(scaled.re[k], base.re[k] * factor, 1e-4 * factor) << "g " << g << " bin " << k;
      ASSERT_NEAR(scaled.im[k], base.im[k] * factor, 1e-4 * factor) << "g " << g << " bin " << k;
    }
  }
}

TEST(WhitenedSpectra, AConstantOffsetIsTakenOutBeforePadding) {
  // Left in, an offset would end at the padding as a step and leak into
  // every bin.
  const RealFft plan(14);
  const std::vector<float> x = noise(9000, 4, 0.1f);
  std::vector<float> shifted = x;
  for (float& v : shifted) v += 0.5f;
  const ClipSpectrum a = whiten(plan, x);
  const ClipSpectrum b = whiten(plan, shifted);
  for (std::size_t k = 1; k < 8192; ++k) {
    ASSERT_NEAR(a.re[k], b.re[k], 2e-3) << k;
    ASSERT_NEAR(a.im[k], b.im[k], 2e-3) << k;
  }
}

}  // namespace
}  // namespace velmo
