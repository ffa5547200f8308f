#include "correlation/pair_matching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/band_limited_sound.h"

namespace velmo {
namespace {

// The overlap the engine asks of a pair: two seconds of analysis signal.
constexpr std::int64_t kMinOverlap = 4000;

int fft_log2(std::size_t total) {
  int k = 1;
  while ((std::size_t{1} << k) < total) ++k;
  return k;
}

PairOutcome match(const std::vector<float>& a, const std::vector<float>& b) {
  const RealFft plan(fft_log2(a.size() + b.size()));
  LargeBuffer<float> padded;
  ClipSpectrum sa, sb;
  whiten_clip(plan, a, padded, sa);
  whiten_clip(plan, b, padded, sb);
  PairScratch scratch;
  return match_pair(plan, sa, sb, a.size(), b.size(), kMinOverlap, scratch);
}

TEST(PairMatching, FindsTheDelayBetweenTwoClips) {
  const test::BandLimitedSound sound(1);
  const struct {
    const char* name;
    double startA, startB;  // where each clip begins in the sound, in samples
    float gainB;
    std::int64_t lag;  // the second clip starts this much after the first
  } cases[] = {
      {"second starts later", 0, 1234, 1.0f, 1234},
      {"second starts earlier", 1234, 0, 1.0f, -1234},
      {"same start", 500, 500, 1.0f, 0},
      {"inverted copy", 0, 1234, -1.0f, 1234},
      {"quiet copy", 3000, 100, 0.001f, -2900},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PairOutcome r = match(sound.clip(c.startA, 12000), sound.clip(c.startB, 7000, c.gainB));
    EXPECT_FALSE(r.windowEmpty);
    EXPECT_EQ(r.peakLag, c.lag);
    EXPECT_NEAR(r.lag, static_cast<double>(c.lag), 0.02);
    EXPECT_GT(r.score, 15.0f);
  }
}

TEST(PairMatching, RefinesAFractionalDelayInsideTheWindowOnly) {
  const test::BandLimitedSound sound(2);
  const std::size_t lenA = 10000, lenB = 6000;
  const double lo = 4000.0 - lenB, hi = lenA - 4000.0;
  const struct {
    const char* name;
    double delay;       // samples, the true start of the second clip after the first
    std::int64_t peak;  // the integer lag the search must land on
    bool refined;
  } cases[] = {
      {"a third of a sample later", 1500.3, 1500, true},
      {"most of a sample earlier", -700.8, -701, true},
      {"just before the last lag", hi - 0.4, static_cast<std::int64_t>(hi), false},
      {"just after the first lag", lo + 0.3, static_cast<std::int64_t>(lo), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PairOutcome r = match(sound.clip(0, lenA), sound.clip(c.delay, lenB));
    EXPECT_EQ(r.peakLag, c.peak);
    if (c.refined) {
      EXPECT_LT(std::fabs(r.lag - c.delay), std::fabs(c.peak - c.delay) * 0.5);
    } else {
      EXPECT_EQ(r.lag, static_cast<double>(c.peak));  // an edge peak keeps its whole lag
    }
  }
  // A refined inverted copy: the fraction comes from the negative peak.
  std::vector<float> inverted = sound.clip(1500.3, lenB, -1.0f);
  const PairOutcome r = match(sound.clip(0, lenA), inverted);
  EXPECT_LT(std::fabs(r.lag - 1500.3), 0.15);
}

TEST(PairMatching, WindowsWithoutAStandOutPeakScoreZero) {
  const test::BandLimitedSound sound(3);
  const std::vector<float> silence(6000, 0.0f);
  // A silent clip: every lag ties at zero, so the first lag of the window is
  // the peak, and nothing stands out.
  const PairOutcome quiet = match(sound.clip(0, 9000), silence);
  EXPECT_FALSE(quiet.windowEmpty);
  EXPECT_EQ(quiet.score, 0.0f);
  EXPECT_EQ(quiet.peakLag, 4000 - 6000);
  EXPECT_EQ(quiet.lag, -2000.0);

  // Two clips of exactly two seconds overlap fully at lag 0 only.
  const PairOutcome single = match(sound.clip(0, 4000), sound.clip(0, 4000));
  EXPECT_FALSE(single.windowEmpty);
  EXPECT_EQ(single.peakLag, 0);
  EXPECT_EQ(single.lag, 0.0);
  EXPECT_EQ(single.score, 0.0f);

  // Clips too short to overlap by two seconds have no window at all.
  const PairOutcome none = match(sound.clip(0, 3999), sound.clip(0, 4000));
  EXPECT_TRUE(none.windowEmpty);
  EXPECT_EQ(none.score, 0.0f);
}

}  // namespace
}  // namespace velmo
