// The correlation stage over synthetic analysis signals: slicing a batch to
// bound its spectra, and the number of workers, change neither the matches
// (bit for bit, and their order) nor the "Matching" progress lines.
#include "timeline/correlation_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

#include "timeline/pair_list.h"

namespace velmo {
namespace {

struct Segment {
  std::size_t from;  // analysis samples into the shared room sound; SIZE_MAX: a sound of its own
  std::size_t length;
  const char* device;
};

struct Shoot {
  std::vector<ClipInput> clips;
  std::vector<ClipAudio> audio;
};

Shoot make_shoot(const std::vector<Segment>& segments) {
  std::mt19937 random(5);
  std::normal_distribution<float> sample(0.0f, 0.1f);
  std::vector<float> room(80000);
  for (float& s : room) s = sample(random);
  Shoot shoot;
  for (const Segment& seg : segments) {
    shoot.clips.push_back({"id", "path", seg.device});
    ClipAudio audio;
    if (seg.from == SIZE_MAX) {
      audio.signal.resize(seg.length);
      for (float& s : audio.signal) s = sample(random);
    } else {
      audio.signal.assign(room.begin() + static_cast<std::ptrdiff_t>(seg.from),
                          room.begin() + static_cast<std::ptrdiff_t>(seg.from + seg.length));
    }
    shoot.audio.push_back(std::move(audio));
  }
  return shoot;
}

struct Outcome {
  std::vector<PairMatch> matches;  // as the stage returns them: in clip order, whoever finished first
  std::string progress;
};

Outcome correlate(const Shoot& shoot, int workers, std::uint64_t budget) {
  std::vector<PairTask> pairs = build_pair_list(shoot.clips, shoot.audio);
  testing::internal::CaptureStderr();
  Outcome run{correlate_pairs(pairs, shoot.audio, SyncOptions{}.minScore, workers, budget), ""};
  run.progress = testing::internal::GetCapturedStderr();
  return run;
}

bool same_bits(const PairMatch& x, const PairMatch& y) {
  return x.first == y.first && x.second == y.second &&
         std::memcmp(&x.offset, &y.offset, sizeof x.offset) == 0 &&
         std::memcmp(&x.score, &y.score, sizeof x.score) == 0;
}

TEST(CorrelationStage, SlicedBatchesGiveTheSameMatches) {
  // 19 pairs over three transform sizes; the clips cut from the room match
  // where they overlap, the last one matches nothing.
  const Shoot shoot = make_shoot({{0, 30000, "A"},
                                  {5000, 7000, "B"},
                                  {8000, 12000, "C"},
                                  {20000, 6000, "B"},
                                  {1000, 4500, "D"},
                                  {25000, 8000, "C"},
                                  {SIZE_MAX, 9000, "E"}});
  const Outcome whole = correlate(shoot, 1, std::numeric_limits<std::uint64_t>::max());
  ASSERT_GE(whole.matches.size(), 6u);
  EXPECT_EQ(whole.progress, "PROGRESS Matching 1 of 19\r\nPROGRESS Matching 11 of 19\r\n");
  for (const PairMatch& m : whole.matches) EXPECT_NE(m.first, 6u);

  // Budget 0 holds one pair's two spectra at a time; 600 KiB holds a few.
  const struct {
    int workers;
    std::uint64_t budget;
  } variants[] = {{1, 0}, {3, 0}, {2, 600 << 10}, {4, std::numeric_limits<std::uint64_t>::max()}};
  for (const auto& v : variants) {
    const Outcome sliced = correlate(shoot, v.workers, v.budget);
    EXPECT_EQ(sliced.progress, whole.progress) << v.workers << " workers, budget " << v.budget;
    ASSERT_EQ(sliced.matches.size(), whole.matches.size()) << v.workers << " workers, budget " << v.budget;
    for (std::size_t i = 0; i < whole.matches.size(); ++i)
      EXPECT_TRUE(same_bits(sliced.matches[i], whole.matches[i]))
          << "match " << i << " with " << v.workers << " workers, budget " << v.budget;
  }
}

TEST(CorrelationStage, MatchesCarryTheOffsetBetweenStarts) {
  // Clip 1 starts 1.5 s after clip 0, clip 2 0.25 s before it; clips 1 and 2
  // are equally long, so the lower index comes first.
  const Shoot shoot = make_shoot({{2000, 20000, "rec"}, {5000, 8000, "cam1"}, {1500, 8000, "cam2"}});
  const Outcome run = correlate(shoot, 2, 0);
  const struct {
    std::uint64_t first, second;
    double offset;
  } expected[] = {{0, 1, 1.5}, {0, 2, -0.25}, {1, 2, -1.75}};
  ASSERT_EQ(run.matches.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(run.matches[i].first, expected[i].first);
    EXPECT_EQ(run.matches[i].second, expected[i].second);
    EXPECT_NEAR(run.matches[i].offset, expected[i].offset, 1e-3);
  }
}

TEST(CorrelationStage, NoPairsNoProgress) {
  const Shoot shoot = make_shoot({{0, 3999, "A"}, {0, 30000, "B"}, {0, 30000, "B"}});
  const Outcome run = correlate(shoot, 4, 0);
  EXPECT_TRUE(run.matches.empty());
  EXPECT_EQ(run.progress, "");
}

}  // namespace
}  // namespace velmo
