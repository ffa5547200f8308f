// The correlation stage's threads: spectra and matches the same whatever the
// worker count, progress numbered across batches, minScore at its edges.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

#include "correlation/pair_matching.h"
#include "support/band_limited_sound.h"
#include "support/test_signals.h"
#include "timeline/correlation_stage.h"

namespace velmo {
namespace {

// Each spectrum is made three ways: by one worker, by four, and by a direct whiten_clip call.
// memcmp compares the bits, so even 0.0 against -0.0 would count as a difference.
TEST(CorrelationWorkers, SpectraAreTheSameWhateverTheWorkerCount) {
  std::vector<ClipAudio> audio(7);
  for (std::size_t c = 0; c < audio.size(); ++c) {
    audio[c].signal = test::random_signal(4000 + 1500 * c, static_cast<unsigned>(10 + c));
  }
  const std::vector<std::uint64_t> batch = {0, 2, 3, 5, 6};  // clips 1 and 4 are not in it
  const RealFft plan(15);
  const SpectrumCache one = whiten_clips(plan, batch, audio, 1);
  const SpectrumCache four = whiten_clips(plan, batch, audio, 4);
  // The cache is keyed by clip index, not by position in the batch, so five entries mean that
  // clips 1 and 4 got none.
  ASSERT_EQ(one.size(), batch.size());
  ASSERT_EQ(four.size(), batch.size());
  LargeBuffer<float> padded;
  for (std::uint64_t c : batch) {
    const ClipSpectrum& a = one.at(c);
    const ClipSpectrum& b = four.at(c);
    ClipSpectrum alone;
    whiten_clip(plan, audio[c].signal, padded, alone);
    ASSERT_EQ(a.re.size(), plan.half());
    EXPECT_EQ(std::memcmp(a.re.data(), b.re.data(), a.re.size() * sizeof(float)), 0) << c;
    EXPECT_EQ(std::memcmp(a.im.data(), b.im.data(), a.im.size() * sizeof(float)), 0) << c;
    EXPECT_EQ(std::memcmp(a.re.data(), alone.re.data(), a.re.size() * sizeof(float)), 0) << c;
  }

  // The same clip in a batch of another size gets a spectrum of that size.
  const SpectrumCache smaller = whiten_clips(RealFft(14), {0}, audio, 2);
  // Half of 2^14 is 8192 bins, where the plan of size 15 above gives 16384.
  EXPECT_EQ(smaller.at(0).re.size(), 8192u);
}

// Spare spectra from a larger transform are written over only as far as the
// budget allows, and a spectrum in reused memory has the bits of a fresh one.
TEST(CorrelationWorkers, SpareSpectraAreReusedWithinTheBudget) {
  std::vector<ClipAudio> audio(3);
  for (std::size_t c = 0; c < audio.size(); ++c) {
    audio[c].signal = test::random_signal(900 + 100 * c, static_cast<unsigned>(20 + c));
  }
  const RealFft plan(11);
  const SpectrumCache fresh = whiten_clips(plan, {0, 1, 2}, audio, 2);
  // Real and imaginary parts of 1024 floats each make 8 KiB a spectrum.
  const std::uint64_t freshBytes = 2 * plan.half() * sizeof(float);
  const std::size_t spareBins = 16384;  // 128 KiB a spectrum, 16 times a fresh one
  const std::uint64_t spareBytes = 2 * spareBins * sizeof(float);
  // The budget covers the batch's three spectra together, a reused spare counting at its full 128
  // KiB. 24 KiB holds three fresh ones only; 128 + 16 = 144 KiB lets one spare in beside two
  // fresh; 384 KiB lets in three. Budget 0 stops reuse but not the work: all three spectra are
  // still made.
  const struct {
    std::uint64_t budget;
    std::size_t reused;
  } cases[] = {{0, 0}, {3 * freshBytes, 0}, {spareBytes + 2 * freshBytes, 1}, {3 * spareBytes, 3}};
  for (const auto& c : cases) {
    SpareSpectra spare{{}, c.budget};
    // Four spares for three clips leave at least one over, and the list must still come back
    // empty. The 7.0 filling makes any stale bin show up in the comparison with the fresh spectra.
    for (int i = 0; i < 4; ++i) {
      ClipSpectrum s;
      s.re.assign(spareBins, 7.0f);
      s.im.assign(spareBins, 7.0f);
      spare.spectra.push_back(std::move(s));
    }
    const SpectrumCache reused = whiten_clips(plan, {0, 1, 2}, audio, 2, &spare);
    EXPECT_TRUE(spare.spectra.empty());
    std::size_t inSpareMemory = 0;
    for (const auto& [clip, s] : reused) {
      // Size cannot tell the two kinds apart, as both hold 1024 bins; a spectrum in spare memory
      // still has the capacity of 16384.
      inSpareMemory += s.re.capacity() == spareBins ? 1 : 0;
      ASSERT_EQ(s.re.size(), plan.half());
      EXPECT_EQ(std::memcmp(s.re.data(), fresh.at(clip).re.data(), plan.half() * sizeof(float)), 0);
      EXPECT_EQ(std::memcmp(s.im.data(), fresh.at(clip).im.data(), plan.half() * sizeof(float)), 0);
    }
    EXPECT_EQ(inSpareMemory, c.reused) << "budget " << c.budget;
  }
}

// One batch of pairs over clips cut from one sound, run by pair workers
// with standard error captured.
struct Batch {
  // Whitens the clips up front, so that the pair workers only read the cache. Entries are keyed by
  // the clip's index in `signals`, the index that the pairs use.
  explicit Batch(int log2n, const std::vector<std::vector<float>>& signals) : plan(log2n) {
    audio.resize(signals.size());
    LargeBuffer<float> padded;
    for (std::size_t c = 0; c < signals.size(); ++c) {
      audio[c].signal = signals[c];
      whiten_clip(plan, signals[c], padded, cache[c]);
    }
  }
  RealFft plan;
  std::vector<ClipAudio> audio;
  SpectrumCache cache;
};

// Keeps the pair list and the tally across calls of work(), so several batches can count as one
// run. Each call matches the pairs from `begin` up to but not including `end`, whose transform
// size should be that of the batch's plan.
struct PairRun {
  std::vector<PairTask> pairs;
  float minScore = 15.0f;
  MatchTally tally;

  void work(const Batch& batch, std::uint64_t begin, std::uint64_t end, int workers) {
    match_pairs(batch.plan, batch.cache, pairs, PairRange{begin, end}, batch.audio, minScore, workers, tally);
  }
};

// Standard error written while `body` runs.
std::string capture_stderr(const std::function<void()>& body) {
  // Text already buffered has to go out before descriptor 2 is switched, or it would land in the
  // captured file.
  std::fflush(stderr);
  std::FILE* file = std::tmpfile();
  const int saved = dup(2);
  dup2(fileno(file), 2);
  body();
  // The same in reverse: what `body` left in the buffer must reach the file before the old
  // descriptor returns.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  // The duplicated descriptor shares its file position with `file`, which therefore stands at the
  // end of the written text.
  std::rewind(file);
  for (int ch; (ch = std::fgetc(file)) != EOF;) text += static_cast<char>(ch);
  std::fclose(file);
  return text;
}

TEST(CorrelationWorkers, WorkersReportEveryTenthFinishedPairAcrossBatches) {
  const test::BandLimitedSound sound(4);
  std::vector<std::vector<float>> clips;
  for (int c = 0; c < 8; ++c) clips.push_back(sound.clip(300.0 * c, 4000 + 100 * c));
  const Batch big(14, clips);
  const Batch small(13, clips);
  PairRun run;
  // 25 pairs: 15 in the larger batch, 10 in the smaller one.
  for (std::uint64_t i = 0; i < 25; ++i) {
    // Four pairs of clips, 7-0, 6-1, 5-2 and 4-3, come round again and again; only the number of
    // finished pairs matters here.
    run.pairs.push_back({7 - i % 4, i % 4, i < 15 ? 14 : 13});
  }
  const std::string err = capture_stderr([&] {
    run.work(big, 0, 15, 3);
    run.work(small, 15, 25, 4);
  });
  EXPECT_EQ(err,
            "PROGRESS Matching 1 of 25\r\nPROGRESS Matching 11 of 25\r\n"
            "PROGRESS Matching 21 of 25\r\n");
  EXPECT_EQ(run.tally.finished, 25u);
}

TEST(CorrelationWorkers, MinScoreKeepsAScoreEqualToItAndNothingAgainstNaN) {
  const test::BandLimitedSound sound(5);
  const Batch batch(15, {sound.clip(0, 12000), sound.clip(2500, 8000), std::vector<float>(5000)});
  const PairTask real{0, 1, 15}, silent{0, 2, 15};
  PairScratch scratch;
  // A direct call gives the exact score to use as a threshold. The workers must arrive at the same
  // bits, or the first two cases below would fail.
  const float score =
      match_pair(batch.plan, batch.cache.at(0), batch.cache.at(1), 12000, 8000, 4000, scratch).score;
  const float inf = std::numeric_limits<float>::infinity();
  // The limit is inclusive: the score itself keeps the pair, the next float above it does not.
  // Every comparison with NaN is false, so a test written as "drop if score < minScore" would keep
  // both pairs there, while "keep if score >= minScore" keeps none.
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
    run.minScore = c.minScore;
    capture_stderr([&] { run.work(batch, 0, 2, 2); });
    EXPECT_EQ(run.tally.matches.size(), c.kept) << "minScore " << c.minScore;
    for (const PairMatch& m : run.tally.matches) {
      // The silent pair has no true offset to compare with, so only its being kept is checked,
      // through the count.
      if (m.second == 1) {
        EXPECT_EQ(m.first, 0u);
        EXPECT_EQ(m.score, score);
        // 2500 samples at 2000 a second are 1.25 s; the tolerance is a hundredth of a sample, 5
        // microseconds, finer than whole-sample peaks could give.
        EXPECT_NEAR(m.offset, 2500 / 2000.0, 0.01 / 2000.0);
      }
    }
  }
}

// Six clips make 6 * 5 / 2 = 15 pairs, and all must reach the default minScore. A pair skipped or
// taken by two workers would change the count or the sorted list.
TEST(CorrelationWorkers, EveryPairIsMatchedOnceWhateverTheWorkerCount) {
  const test::BandLimitedSound sound(6);
  std::vector<std::vector<float>> clips;
  for (int c = 0; c < 6; ++c) clips.push_back(sound.clip(300.0 * c, 6000 + 400 * c));
  const Batch batch(16, clips);
  auto matches_with = [&](int workers) {
    PairRun run;
    for (std::uint64_t i = 0; i < 6; ++i) {
      for (std::uint64_t j = 0; j < i; ++j) run.pairs.push_back({i, j, 16});
    }
    capture_stderr([&] { run.work(batch, 0, run.pairs.size(), workers); });
    // Workers add matches in the order they finish, so the lists are comparable only once sorted
    // by clip pair.
    std::sort(run.tally.matches.begin(), run.tally.matches.end(), [](const PairMatch& x, const PairMatch& y) {
      return std::make_pair(x.first, x.second) < std::make_pair(y.first, y.second);
    });
    return run.tally.matches;
  };
  const std::vector<PairMatch> one = matches_with(1);
  const std::vector<PairMatch> four = matches_with(4);
  ASSERT_EQ(one.size(), 15u);
  ASSERT_EQ(four.size(), 15u);
  // Scores and offsets must be equal exactly between the two runs; only the check against the true
  // offset has a tolerance. For clips 5 and 0 that offset is -300 * 5 / 2000 = -0.75 s, negative
  // because the first clip of the pair starts later.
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
