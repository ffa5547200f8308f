// The refined mode's correlation pieces: peak candidates, the window search
// and the echo profile, on noise signals where the truth is known exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "correlation/echo_profile.h"
#include "correlation/pair_matching.h"
#include "correlation/peak_candidates.h"
#include "correlation/window_search.h"
#include "support/test_signals.h"

namespace velmo {
namespace {

int fft_log2(std::size_t total) {
  int k = 1;
  while ((std::size_t{1} << k) < total) ++k;
  return k;
}

std::vector<float> slice(const std::vector<float>& x, std::size_t begin, std::size_t length) {
  return std::vector<float>(x.begin() + static_cast<std::ptrdiff_t>(begin),
                            x.begin() + static_cast<std::ptrdiff_t>(begin + length));
}

// x plus gain times x delayed by delay samples: a microphone that hears one
// strong reflection.
std::vector<float> with_reflection(const std::vector<float>& x, std::size_t delay, float gain) {
  std::vector<float> y(x);
  for (std::size_t n = delay; n < x.size(); ++n) y[n] += gain * x[n - delay];
  return y;
}

std::vector<PeakCandidate> candidates(const std::vector<float>& a, const std::vector<float>& b) {
  const RealFft plan(fft_log2(a.size() + b.size()));
  LargeBuffer<float> padded;
  ClipSpectrum sa, sb;
  whiten_clip(plan, a, padded, sa);
  whiten_clip(plan, b, padded, sb);
  PairScratch scratch;
  const PairOutcome best = match_pair(plan, sa, sb, a.size(), b.size(), 4000, scratch);
  return separated_peaks(scratch.correlation, pair_lag_window(a.size(), b.size(), 4000), best, 8, 3);
}

TEST(PeakCandidates, ALoopShowsItsNeighbouringPeriodsNearlyAsHigh) {
  // Ten seconds of noise played four times; the second clip is 6 s of it.
  const std::vector<float> period = test::random_signal(20000, 5);
  std::vector<float> loop;
  for (int k = 0; k < 4; ++k) loop.insert(loop.end(), period.begin(), period.end());
  const std::vector<PeakCandidate> peaks = candidates(loop, slice(loop, 23000, 12000));
  ASSERT_GE(peaks.size(), 3u);
  EXPECT_GT(peaks[1].score, 0.8f * peaks[0].score);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ((peaks[k].peakLag - 3000) % 20000, 0) << peaks[k].peakLag;
  for (std::size_t k = 1; k < peaks.size(); ++k) EXPECT_LE(peaks[k].score, peaks[k - 1].score);
}

TEST(PeakCandidates, AReflectionStrongerThanTheDirectSoundIsKeptBesideIt) {
  const std::vector<float> room = test::random_signal(40000, 6);
  const std::vector<float> near = slice(room, 1000, 30000);
  const std::vector<float> far = with_reflection(slice(room, 5000, 20000), 41, 1.4f);
  const std::vector<PeakCandidate> peaks = candidates(near, far);
  ASSERT_GE(peaks.size(), 2u);
  // The reflection places the far clip 41 samples early and wins; the direct
  // sound is the runner-up.
  EXPECT_EQ(peaks[0].peakLag, 4000 - 41);
  EXPECT_EQ(peaks[1].peakLag, 4000);
  EXPECT_FALSE(peaks[0].inverted);

  // Only the far clip repeats itself 41 samples later.
  EXPECT_GT(echo_at(echo_profile(far, 60), 41), 0.1f);
  EXPECT_LT(echo_at(echo_profile(near, 60), 41), 0.05f);
}

TEST(WindowSearch, FindsABriefOverlapNearTheClockAndNothingElsewhere) {
  const std::vector<float> room = test::random_signal(400000, 7);
  const std::vector<float> a = slice(room, 0, 200000);  // 100 s
  std::vector<float> b = slice(room, 184000, 100000);   // starts 92 s later: 8 s of overlap
  for (float& v : b) v = -v;                            // and wired the wrong way round
  const struct {
    const char* name;
    double clockError;  // seconds the clock-implied offset is off
    bool found;
  } cases[] = {
      {"clock 1.4 s early", -1.4, true},
      {"clock 0.3 s late", 0.3, true},
      {"clock 30 s late: no overlap there holds the truth", 30.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowMatch m = match_near(a, b, (92.0 + c.clockError) * 2000.0, 5000.0, 4000);
    if (c.clockError > 10.0) {
      EXPECT_FALSE(m.found);  // outside a's span: no lag overlaps by two seconds
      continue;
    }
    ASSERT_TRUE(m.found);
    EXPECT_NEAR(m.lag, 184000.0, 0.1);
    EXPECT_GT(m.score, 20.0f);
    EXPECT_TRUE(m.inverted);
  }
  // Unrelated audio in the window scores low.
  const WindowMatch unrelated = match_near(a, test::random_signal(60000, 8), 100000.0, 5000.0, 4000);
  ASSERT_TRUE(unrelated.found);
  EXPECT_LT(unrelated.score, 8.0f);
}

}  // namespace
}  // namespace velmo
