// Pair drifts: the clock drift of the pairs of clips that the timeline
// placed together and that overlap long enough to show it, measured by
// several threads and kept, so that solving a group again measures only its
// new pairs. Each pair's result goes to its own slot: the outcome is the same
// for any number of workers.
//
//   PairDrifts drifts(audio, worker_count());
//   drifts.measure(placedPairs);
//   double d = start_difference(pair, drifts.of(pair), driftFirst, driftSecond, audio);
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "correlation/pair_drift.h"
#include "correlation/window_lags.h"
#include "media/clip_audio.h"

namespace velmo {

// A pair as placed: the second clip's moment t lies near t + offset on the
// first clip's clock, at the middle of their overlap (the whole clips' peak).
struct PlacedPair {
  std::uint64_t first = 0;  // clip indices into the audio table
  std::uint64_t second = 0;
  double offset = 0.0;  // seconds
  // Seconds from the pair's strongest peak to the one placed, when the
  // placement took another (a far microphone's direct sound).
  double besideBest = 0.0;
  // Whether the placement took that peak on purpose: a clip of the pair
  // moved to its direct sound. Otherwise a peak beside the best is where
  // other pairs, drift-blurred, happened to put the clips.
  bool chosen = false;
};

// Three windows of the shortest length, the fewest a line is fitted through.
inline constexpr double kMinDriftOverlap = 3.0 * kShortestLineWindowSeconds;

// Tuning constants. A rate is there when it stands kSignificance standard
// deviations clear of the group's clock, and moves its clip by at least
// kLeastMove seconds. The spread the pairs state runs small in reverberant
// rooms: clips that keep time read up to 1.2 ppm, 3 to 20 stated deviations
// (generated shoots), so no deviation counts as less than kLeastSd.
inline constexpr double kSignificance = 5.0;
inline constexpr double kLeastSd = 0.3e-6;
inline constexpr double kLeastMove = 1e-4;

// Whether a drift (seconds per second, with its standard deviation) is
// there: clear of its uncertainty and moving a clip of duration seconds by
// kLeastMove from end to end.
bool significant_drift(double drift, double sd, double duration);

class PairDrifts {
 public:
  // audio is borrowed and must outlive this.
  PairDrifts(const std::vector<ClipAudio>& audio, int workers) : audio_(audio), workers_(workers) {}

  // Measures the pairs not measured before, by clip indices; a pair that
  // overlaps less than kMinDriftOverlap is kept as not found.
  void measure(const std::vector<PlacedPair>& pairs);

  // The measurement of a pair; not found when it was never measured.
  const PairDrift& of(const PlacedPair& pair) const;

 private:
  const std::vector<ClipAudio>& audio_;
  int workers_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, PairDrift> measured_;
  PairDrift none_;
};

// Seconds the two clips of a placed pair share.
double placed_overlap(const PlacedPair& pair, const std::vector<ClipAudio>& audio);

// Seconds by which the measured line puts the second clip later than the
// placement does, at the middle of their overlap.
double line_later(const PlacedPair& pair, const PairDrift& measured, const std::vector<ClipAudio>& audio);

// Where the second clip's first sample lies on the timeline less where the
// first clip's does (seconds), when the clips' moments t lie at start +
// t * (1 + drift): from the measured line when there is one (moved to the
// peak placed, where that is not the strongest), else from the whole clips'
// peak, taken at the middle of the overlap.
double start_difference(const PlacedPair& pair, const PairDrift& measured, double driftFirst,
                        double driftSecond, const std::vector<ClipAudio>& audio);

// The same difference as the measured line alone puts it, at the strongest
// peak its windows follow; none where the line is too unsure to place it.
std::optional<double> line_start_difference(const PlacedPair& pair, const PairDrift& measured,
                                            double driftFirst, double driftSecond,
                                            const std::vector<ClipAudio>& audio);

}  // namespace velmo
