// Where a drifting pair's second clip starts, from its measured line and the
// peak the placement took: the line stands on the pair's strongest peak, and
// moves to the placed one only where the windows show that peak too. Drift
// blurs the whole clips' peaks, never the windows'.
#include "timeline/pair_drifts.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmo {
namespace {

TEST(StartDifference, FollowsThePlacedPeakThroughTheWindows) {
  // A two-minute clip 40 s into a three-minute one, 80 ppm slow against it.
  std::vector<ClipAudio> audio(2);
  audio[0].signal.resize(180 * 2000);
  audio[1].signal.resize(120 * 2000);
  const double rate = -80e-6;
  PairDrift line;
  line.found = true;
  line.offset = 40.0 - 0.006;  // on a reflection 6 ms late
  line.rate = rate;
  line.otherPeaks = {
      {-0.0021, 0.3f, 8.0f}, {0.0061, 0.6f, 16.0f}, {0.0113, 0.4f, 10.0f}, {0.0146, 0.3f, 5.0f}};
  const double middle = 40.0 + rate * 60.0;  // the whole clips' peak, at the middle of the overlap
  const struct {
    const char* name;
    double placedPeak, besideBest, start;
    bool chosen = false;
  } cases[] = {
      {"the placement took the strongest peak: the line", middle - 0.006, 0.0, 40.0 - 0.006},
      {"the placement took the direct sound: the line moves to it", middle + 0.0002, 0.0062, 40.0 + 0.0001},
      {"no window peak near the placed one, which drift blurs: the line", middle + 0.0002, 0.0085,
       40.0 - 0.006},
      {"the placed peak, which drift blurs, nearer another window peak than the whole clips' best says: that "
       "peak",
       middle - 0.006 + 0.0143, 0.0143, 40.0 - 0.006 + 0.0113},
      {"no window peak near the placed one, further than drift blurs, chosen on purpose: the placement",
       middle + 0.0142, 0.0202, middle + 0.0142 - rate * 60.0, true},
      {"the same where other pairs' blurred peaks put the clip there: the line", middle + 0.0142, 0.0202,
       40.0 - 0.006},
      {"the strongest whole-clip peak is another window peak: that peak, sharp", middle - 0.006 + 0.0102, 0.0,
       40.0 - 0.006 + 0.0113},
      {"the strongest whole-clip peak is no window peak, several blurred into one: the line",
       middle - 0.006 + 0.020, 0.0, 40.0 - 0.006},
  };
  for (const auto& c : cases) {
    const PlacedPair pair{0, 1, c.placedPeak, c.besideBest, c.chosen};
    EXPECT_NEAR(start_difference(pair, line, 0.0, rate, audio), c.start, 1e-9) << c.name;
  }
}

TEST(StartDifference, TakesFromALineOnlyWhatItsWindowsHold) {
  // A one-minute clip 10 s into a two-minute one. The windows hold 10 s at
  // their centre (30 s into the second clip) and fit a rate of 20 ppm, which
  // puts the first sample 0.6 ms earlier; where that rate is noise, or the
  // clips' own rates say otherwise, it would tilt the start by as much.
  std::vector<ClipAudio> audio(2);
  audio[0].signal.resize(120 * 2000);
  audio[1].signal.resize(60 * 2000);
  constexpr double peak = 10.00001;  // the whole clips' peak
  const struct {
    const char* name;
    double rateSd, centreSd, driftSecond, start;
    double placed = peak;
  } cases[] = {
      {"its rate is noise: the line at its centre", 27e-6, 2e-6, 0.0, 10.0},
      {"its rate is there and the clips' rates bear it out: the line to its first sample", 2e-6, 2e-6, 18e-6,
       10.0 - 20e-6 * 30.0},
      {"its rate is there but the clips' rates contradict it: the line at its centre", 2e-6, 2e-6, 0.0, 10.0},
      {"unsure at its centre: the whole clips' peak", 27e-6, 3e-4, 0.0, peak},
      // a reflection 5 ms away that more windows happened to follow
      {"the whole clips' peak, which no rate blurs, 5 ms from the line and no window peak there: that peak",
       27e-6, 2e-6, 0.0, 10.005, 10.005},
  };
  for (const auto& c : cases) {
    PairDrift line;
    line.found = true;
    line.rate = 20e-6;
    line.offset = 10.0 - line.rate * 30.0;
    line.rateSd = c.rateSd;
    line.centre = 30.0;
    line.centreSd = c.centreSd;
    EXPECT_NEAR(start_difference(PlacedPair{0, 1, c.placed, 0.0}, line, 0.0, c.driftSecond, audio), c.start,
                1e-9)
        << c.name;
  }
}

}  // namespace
}  // namespace velmo
