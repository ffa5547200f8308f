// The pair list, its FFT-size batches, and the slices that bound the
// spectra held at once.
#include "timeline/pair_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "correlation/real_fft.h"
#include "timeline/batch_slices.h"

namespace velmo {
namespace {

std::vector<ClipAudio> signals_of(const std::vector<std::size_t>& lengths) {
  std::vector<ClipAudio> audio(lengths.size());
  for (std::size_t c = 0; c < lengths.size(); ++c) audio[c].signal.assign(lengths[c], 0.0f);
  return audio;
}

std::vector<ClipInput> devices(const std::vector<std::string>& names) {
  std::vector<ClipInput> clips;
  for (const std::string& d : names) clips.push_back({"id", "path", d});
  return clips;
}

TEST(PairList, TransformSizeHoldsBothSignals) {
  const struct {
    std::uint64_t samples;
    std::int32_t log2;
  } cases[] = {{1, 1}, {2, 1}, {3, 2}, {8000, 13}, {8192, 13}, {8193, 14}, {std::uint64_t{1} << 40, 40}};
  for (const auto& c : cases) EXPECT_EQ(fft_log2_for(c.samples), c.log2) << c.samples;

  const auto pairs13 = build_pair_list(devices({"a", "b"}), signals_of({4000, 4192}));
  ASSERT_EQ(pairs13.size(), 1u);
  EXPECT_EQ(pairs13[0].fftLog2, 13);
  const auto pairs14 = build_pair_list(devices({"a", "b"}), signals_of({4000, 4193}));
  ASSERT_EQ(pairs14.size(), 1u);
  EXPECT_EQ(pairs14[0].fftLog2, 14);
}

TEST(PairList, PairsDifferentDevicesWithTwoSecondsEach) {
  // Clip 1 is one sample short; clips 2 and 3 share a device; clips 4 and 5
  // both have no device text, which counts as the same device.
  const auto clips = devices({"a", "b", "c", "c", "", ""});
  const auto pairs = build_pair_list(clips, signals_of({4000, 3999, 5000, 4000, 4000, 4000}));
  std::set<std::pair<std::uint64_t, std::uint64_t>> listed;
  for (const PairTask& t : pairs) listed.insert({t.first, t.second});
  // The longer clip comes first; on equal lengths the lower index.
  const std::set<std::pair<std::uint64_t, std::uint64_t>> expected{{2, 0}, {0, 3}, {0, 4}, {0, 5},
                                                                   {2, 4}, {2, 5}, {3, 4}, {3, 5}};
  EXPECT_EQ(listed, expected);
}

TEST(PairList, BatchesRunLargestTransformFirst) {
  const auto pairs = build_pair_list(devices({"a", "b", "c", "d"}), signals_of({4000, 4100, 20000, 5000}));
  std::vector<std::vector<std::uint64_t>> listed;
  for (const PairTask& t : pairs)
    listed.push_back({t.first, t.second, static_cast<std::uint64_t>(t.fftLog2)});
  const std::vector<std::vector<std::uint64_t>> expected{{2, 0, 15}, {2, 1, 15}, {2, 3, 15},
                                                         {3, 0, 14}, {3, 1, 14}, {1, 0, 13}};
  EXPECT_EQ(listed, expected);
  const std::vector<PairRange> batches = fft_batches(pairs);
  ASSERT_EQ(batches.size(), 3u);
  const std::size_t bounds[][2] = {{0, 3}, {3, 5}, {5, 6}};
  for (std::size_t b = 0; b < 3; ++b) {
    EXPECT_EQ(batches[b].begin, bounds[b][0]);
    EXPECT_EQ(batches[b].end, bounds[b][1]);
  }
  EXPECT_TRUE(fft_batches({}).empty());
}

TEST(SpectrumSlices, BudgetHoldsAtLeastOnePair) {
  EXPECT_EQ(spectra_within_budget(0, 24), 2u);
  EXPECT_EQ(spectra_within_budget(std::uint64_t{64} << 20, 24), 2u);  // one 2^24 spectrum is 64 MiB
  EXPECT_EQ(spectra_within_budget(std::uint64_t{640} << 20, 24), 10u);
  EXPECT_EQ(spectra_within_budget(std::uint64_t{640} << 20, 13), 20480u);  // 32 KiB each
  EXPECT_GE(default_spectrum_budget(), std::uint64_t{1} << 20);
}

// Checks that the slices cover the batch in order, each pair once, each with
// at most maxClips clips listed ascending and exactly the clips it uses.
void expect_valid_slices(const std::vector<PairTask>& pairs, PairRange batch,
                         const std::vector<SpectrumSlice>& slices, std::size_t maxClips) {
  std::size_t next = batch.begin;
  for (const SpectrumSlice& s : slices) {
    EXPECT_EQ(s.pairs.begin, next);
    EXPECT_LT(s.pairs.begin, s.pairs.end);
    next = s.pairs.end;
    std::set<std::uint64_t> used;
    for (std::size_t p = s.pairs.begin; p < s.pairs.end; ++p) used.insert({pairs[p].first, pairs[p].second});
    EXPECT_EQ(s.clips, std::vector<std::uint64_t>(used.begin(), used.end()));
    EXPECT_LE(s.clips.size(), maxClips);
  }
  EXPECT_EQ(next, batch.end);
}

TEST(SpectrumSlices, LongRecordingWithManyClipsIsComputedOncePerSlice) {
  // A recorder (clip 0, or the last clip) paired with 120 camera clips.
  for (const bool recorderFirst : {true, false}) {
    std::vector<PairTask> pairs;
    const std::uint64_t recorder = recorderFirst ? 0 : 120;
    for (std::uint64_t cam = recorderFirst ? 1 : 0; pairs.size() < 120; ++cam)
      pairs.push_back({recorder, cam, 24});
    const PairRange batch{0, pairs.size()};
    order_for_slices(pairs, batch, 10);
    const auto slices = cut_slices(pairs, batch, 10);
    expect_valid_slices(pairs, batch, slices, 10);
    EXPECT_EQ(slices.size(), 14u);  // 120 cameras, 9 beside the recorder per slice
  }
}

TEST(SpectrumSlices, DenseBatchIsCutWithinBudget) {
  // Every pair of 30 clips, shuffled: every slice stays within the budget and
  // the reordering keeps every pair.
  std::vector<PairTask> pairs;
  for (std::uint64_t i = 0; i < 30; ++i)
    for (std::uint64_t j = i + 1; j < 30; ++j) pairs.push_back({j, i, 16});
  std::shuffle(pairs.begin(), pairs.end(), std::mt19937(7));
  auto key = [](const PairTask& t) { return std::make_pair(t.first, t.second); };
  std::set<std::pair<std::uint64_t, std::uint64_t>> before;
  for (const PairTask& t : pairs) before.insert(key(t));

  for (const std::size_t maxClips : {std::size_t{2}, std::size_t{3}, std::size_t{8}, std::size_t{30}}) {
    std::vector<PairTask> ordered = pairs;
    const PairRange batch{0, ordered.size()};
    order_for_slices(ordered, batch, maxClips);
    std::set<std::pair<std::uint64_t, std::uint64_t>> after;
    for (const PairTask& t : ordered) after.insert(key(t));
    EXPECT_EQ(after, before);
    const auto slices = cut_slices(ordered, batch, maxClips);
    expect_valid_slices(ordered, batch, slices, maxClips);
    if (maxClips == 30) {
      EXPECT_EQ(slices.size(), 1u);
    }
    if (maxClips == 8) {
      // Blocks of 4 clips: about one slice per block pair, far fewer than one per pair.
      EXPECT_LE(slices.size(), 2u * 8 * 9 / 2);
    }
  }
}

}  // namespace
}  // namespace velmo
