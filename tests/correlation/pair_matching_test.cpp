#include "correlation/pair_matching.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <thread>

namespace velmo {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// A band-limited test sound that can be read at any time, so that a clip can
// start a fraction of a sample later than another: white noise (one value
// per analysis sample) through a windowed-sinc low-pass at 0.4 of the rate.
class Sound {
 public:
  explicit Sound(unsigned seed) : white_(kPad + 30000 + kPad) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> dist(0.0, 1.0);
    for (double& v : white_) v = dist(gen);
  }
  // The clip that starts `start` samples into the sound (start > -5000).
  std::vector<float> clip(double start, std::size_t length, float gain = 1.0f) const {
    std::vector<float> x(length);
    for (std::size_t n = 0; n < length; ++n) {
      const double t = start + static_cast<double>(n) + kPad;
      const std::int64_t base = static_cast<std::int64_t>(std::floor(t));
      double v = 0.0;
      for (std::int64_t k = base - kTaps + 1; k <= base + kTaps; ++k) {
        v += white_[static_cast<std::size_t>(k)] * kernel(t - static_cast<double>(k));
      }
      x[n] = gain * static_cast<float>(v);
    }
    return x;
  }

 private:
  static constexpr std::int64_t kTaps = 32;
  static constexpr double kPad = 5000;
  static double kernel(double u) {
    const double band = 0.8;  // twice the cut-off, in cycles per sample
    const double sinc = u == 0.0 ? 1.0 : std::sin(kTwoPi / 2 * band * u) / (kTwoPi / 2 * band * u);
    return band * sinc * (0.5 + 0.5 * std::cos(kTwoPi / 2 * u / kTaps));
  }
  std::vector<double> white_;
};

int fft_log2(std::size_t total) {
  int k = 1;
  while ((std::size_t{1} << k) < total) ++k;
  return k;
}

PairOutcome match(const std::vector<float>& a, const std::vector<float>& b) {
  const RealFft plan(fft_log2(a.size() + b.size()));
  std::vector<float> padded;
  ClipSpectrum sa, sb;
  whiten_clip(plan, a, padded, sa);
  whiten_clip(plan, b, padded, sb);
  PairScratch scratch;
  return match_pair(plan, sa, sb, a.size(), b.size(), scratch);
}

TEST(PairMatching, FindsTheDelayBetweenTwoClips) {
  const Sound sound(1);
  const struct {
    const char* name;
    double startA, startB;  // where each clip begins in the sound, in samples
    float gainB;
    std::int64_t lag;       // the second clip starts this much after the first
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
    EXPECT_NEAR(r.offset, c.lag / 2000.0, 0.02 / 2000.0);
    EXPECT_GT(r.score, 15.0f);
  }
}

TEST(PairMatching, RefinesAFractionalDelayInsideTheWindowOnly) {
  const Sound sound(2);
  const std::size_t lenA = 10000, lenB = 6000;
  const double lo = 4000.0 - lenB, hi = lenA - 4000.0;
  const struct {
    const char* name;
    double delay;        // samples, the true start of the second clip after the first
    std::int64_t peak;   // the integer lag the search must land on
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
      EXPECT_LT(std::fabs(r.offset * 2000.0 - c.delay), std::fabs(c.peak - c.delay) * 0.5);
    } else {
      EXPECT_EQ(r.offset, c.peak / 2000.0);  // an edge peak keeps its whole lag
    }
  }
  // A refined inverted copy: the fraction comes from the negative peak.
  std::vector<float> inverted = sound.clip(1500.3, lenB, -1.0f);
  const PairOutcome r = match(sound.clip(0, lenA), inverted);
  EXPECT_LT(std::fabs(r.offset * 2000.0 - 1500.3), 0.15);
}

TEST(PairMatching, WindowsWithoutAStandOutPeakScoreZero) {
  const Sound sound(3);
  const std::vector<float> silence(6000, 0.0f);
  // A silent clip: every lag ties at zero, so the first lag of the window is
  // the peak, and nothing stands out.
  const PairOutcome quiet = match(sound.clip(0, 9000), silence);
  EXPECT_FALSE(quiet.windowEmpty);
  EXPECT_EQ(quiet.score, 0.0f);
  EXPECT_EQ(quiet.peakLag, 4000 - 6000);
  EXPECT_EQ(quiet.offset, -1.0);

  // Two clips of exactly two seconds overlap fully at lag 0 only.
  const PairOutcome single = match(sound.clip(0, 4000), sound.clip(0, 4000));
  EXPECT_FALSE(single.windowEmpty);
  EXPECT_EQ(single.peakLag, 0);
  EXPECT_EQ(single.offset, 0.0);
  EXPECT_EQ(single.score, 0.0f);

  // Clips too short to overlap by two seconds have no window at all.
  const PairOutcome none = match(sound.clip(0, 3999), sound.clip(0, 4000));
  EXPECT_TRUE(none.windowEmpty);
  EXPECT_EQ(none.score, 0.0f);
}

// One batch of pairs over clips cut from one sound, run by pair workers
// with standard error captured.
struct Batch {
  explicit Batch(int log2n, const std::vector<std::vector<float>>& signals) : plan(log2n) {
    audio.resize(signals.size());
    std::vector<float> padded;
    for (std::size_t c = 0; c < signals.size(); ++c) {
      audio[c].signal = signals[c];
      whiten_clip(plan, signals[c], padded, cache[c]);
    }
  }
  RealFft plan;
  std::vector<ClipAudio> audio;
  SpectrumCache cache;
};

struct PairRun {
  std::vector<PairTask> pairs;
  std::mutex lock;
  std::uint64_t finished = 0;
  SyncOptions options;
  std::vector<PairMatch> matches;

  void work(const Batch& batch, std::uint64_t begin, std::uint64_t end, int workers) {
    std::atomic<std::uint64_t> cursor{begin};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
      threads.emplace_back(pair_worker, PairWorkerBlock{&cursor, end, &pairs, &batch.cache,
                                                        &batch.audio, &batch.plan, &lock,
                                                        &finished, &options, &matches});
    }
    for (std::thread& t : threads) t.join();
  }
};

// Standard error written while `body` runs.
std::string capture_stderr(const std::function<void()>& body) {
  std::fflush(stderr);
  std::FILE* file = std::tmpfile();
  const int saved = dup(2);
  dup2(fileno(file), 2);
  body();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  std::rewind(file);
  for (int ch; (ch = std::fgetc(file)) != EOF;) text += static_cast<char>(ch);
  std::fclose(file);
  return text;
}

TEST(PairMatching, WorkersReportEveryTenthFinishedPairAcrossBatches) {
  const Sound sound(4);
  std::vector<std::vector<float>> clips;
  for (int c = 0; c < 8; ++c) clips.push_back(sound.clip(300.0 * c, 4000 + 100 * c));
  const Batch big(14, clips);
  const Batch small(13, clips);
  PairRun run;
  // 25 pairs: 15 in the larger batch, 10 in the smaller one.
  for (std::uint64_t i = 0; i < 25; ++i) {
    run.pairs.push_back({7 - i % 4, i % 4, i < 15 ? 14 : 13});
  }
  const std::string err = capture_stderr([&] {
    run.work(big, 0, 15, 3);
    run.work(small, 15, 25, 4);
  });
  EXPECT_EQ(err,
            "PROGRESS Matching 1 of 25\r\nPROGRESS Matching 11 of 25\r\n"
            "PROGRESS Matching 21 of 25\r\n");
  EXPECT_EQ(run.finished, 25u);
}

TEST(PairMatching, MinScoreKeepsAScoreEqualToItAndNothingAgainstNaN) {
  const Sound sound(5);
  const Batch batch(15, {sound.clip(0, 12000), sound.clip(2500, 8000), std::vector<float>(5000)});
  const PairTask real{0, 1, 15}, silent{0, 2, 15};
  PairScratch scratch;
  const float score =
      match_pair(batch.plan, batch.cache.at(0), batch.cache.at(1), 12000, 8000, scratch).score;
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float minScore;
    std::size_t kept;  // of the matching pair and the silent one
  } cases[] = {
      {score, 1},
      {std::nextafter(score, inf), 0},
      {0.0f, 2},  // the silent pair scores exactly 0
      {std::nextafter(0.0f, inf), 1},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {-inf, 2},
  };
  for (const auto& c : cases) {
    PairRun run;
    run.pairs = {real, silent};
    run.options.minScore = c.minScore;
    capture_stderr([&] { run.work(batch, 0, 2, 2); });
    EXPECT_EQ(run.matches.size(), c.kept) << "minScore " << c.minScore;
    for (const PairMatch& m : run.matches) {
      if (m.second == 1) {
        EXPECT_EQ(m.first, 0u);
        EXPECT_EQ(m.score, score);
        EXPECT_NEAR(m.offset, 2500 / 2000.0, 0.01 / 2000.0);
      }
    }
  }
}

TEST(PairMatching, EveryPairIsMatchedOnceWhateverTheWorkerCount) {
  const Sound sound(6);
  std::vector<std::vector<float>> clips;
  for (int c = 0; c < 6; ++c) clips.push_back(sound.clip(300.0 * c, 6000 + 400 * c));
  const Batch batch(16, clips);
  auto matches_with = [&](int workers) {
    PairRun run;
    for (std::uint64_t i = 0; i < 6; ++i) {
      for (std::uint64_t j = 0; j < i; ++j) run.pairs.push_back({i, j, 16});
    }
    capture_stderr([&] { run.work(batch, 0, run.pairs.size(), workers); });
    std::sort(run.matches.begin(), run.matches.end(), [](const PairMatch& x, const PairMatch& y) {
      return std::make_pair(x.first, x.second) < std::make_pair(y.first, y.second);
    });
    return run.matches;
  };
  const std::vector<PairMatch> one = matches_with(1);
  const std::vector<PairMatch> four = matches_with(4);
  ASSERT_EQ(one.size(), 15u);
  ASSERT_EQ(four.size(), 15u);
  for (std::size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(one[i].first, four[i].first);
    EXPECT_EQ(one[i].second, four[i].second);
    EXPECT_EQ(one[i].score, four[i].score);
    EXPECT_EQ(one[i].offset, four[i].offset);
    // Clip i starts 300 (i - j) samples into the sound after clip j.
    EXPECT_NEAR(one[i].offset, -300.0 * (one[i].first - one[i].second) / 2000.0, 1e-5);
  }
}

}  // namespace
}  // namespace velmo
