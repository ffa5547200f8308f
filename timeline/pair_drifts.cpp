#include "timeline/pair_drifts.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "media/analysis_resample.h"
#include "platform/worker_pool.h"

namespace velmo {

namespace {

// Tuning constant: seconds by which a measured line may miss the placed lag
// beyond what drift explains (about a window's peak precision).
constexpr double kLineAgreement = 0.002;
// Tuning constant: seconds within which the whole clips' two peaks and the
// windows' two peaks lie equally far apart.
constexpr double kPeakAgreement = 0.001;

// The whole clips' peak lies near the middle of the overlap, so the lag at
// either end is within half the overlap's drift (kLargestDrift) of it.
constexpr double kPeakMargin = 0.05;  // seconds

double seconds_of(const ClipAudio& audio) { return static_cast<double>(audio.signal.size()) / kAnalysisRate; }

// The second clip's times (seconds) from where it starts sharing sound with
// the first, as placed, to where it stops.
struct Shared {
  double from = 0.0;
  double to = 0.0;
};
Shared shared_of(const PlacedPair& pair, const std::vector<ClipAudio>& audio) {
  return {std::max(0.0, -pair.offset),
          std::min(seconds_of(audio[pair.second]), seconds_of(audio[pair.first]) - pair.offset)};
}

// The summed correlation's peak nearest `shift` seconds from the line, if
// it lies within `tolerance` of it. Only a peak that stands out as a
// window's must places a start: a weaker one beside a drift-blurred peak is
// as likely a bump of its blur.
const LinePeak* peak_near(const PairDrift& measured, double shift, double tolerance) {
  const LinePeak* nearest = nullptr;
  for (const LinePeak& p : measured.otherPeaks) {
    if (!(p.score >= kWindowScoreFloor)) continue;
    if (!nearest || std::fabs(p.shift - shift) < std::fabs(nearest->shift - shift)) nearest = &p;
  }
  return nearest && std::fabs(nearest->shift - shift) <= tolerance ? nearest : nullptr;
}

}  // namespace

bool significant_drift(double drift, double sd, double duration) {
  return std::fabs(drift) >= kSignificance * std::max(sd, kLeastSd) &&
         std::fabs(drift) * duration >= kLeastMove;
}

double placed_overlap(const PlacedPair& pair, const std::vector<ClipAudio>& audio) {
  const Shared shared = shared_of(pair, audio);
  return shared.to - shared.from;
}

void PairDrifts::measure(const std::vector<PlacedPair>& pairs) {
  std::vector<PlacedPair> todo;
  for (const PlacedPair& p : pairs) {
    if (measured_.count({p.first, p.second}) != 0) continue;
    measured_.emplace(std::make_pair(p.first, p.second), PairDrift{});
    todo.push_back(p);
  }
  std::vector<PairDrift> results(todo.size());
  // Fewer pairs than workers: the workers left over read each pair's
  // windows.
  const int pairWorkers = std::min<int>(workers_, static_cast<int>(todo.size()));
  const int windowWorkers = pairWorkers > 0 ? std::max(1, workers_ / pairWorkers) : 1;
  share_items(0, todo.size(), pairWorkers, [&](WorkItems& items) {
    WindowScratch scratch(windowWorkers);
    for (std::uint64_t k = 0; items.next(k);) {
      const PlacedPair& p = todo[k];
      const double overlap = placed_overlap(p, audio_);
      if (!(overlap >= kMinDriftOverlap)) continue;
      results[k] =
          estimate_pair_drift(audio_[p.first].signal, audio_[p.second].signal, p.offset,
                              kLargestDrift * overlap / 2.0 + kPeakMargin, scratch, TrialRates::kWhereNoLine);
    }
  });
  for (std::size_t k = 0; k < todo.size(); ++k) measured_[{todo[k].first, todo[k].second}] = results[k];
}

const PairDrift& PairDrifts::of(const PlacedPair& pair) const {
  const auto it = measured_.find({pair.first, pair.second});
  return it == measured_.end() ? none_ : it->second;
}

double line_later(const PlacedPair& pair, const PairDrift& measured, const std::vector<ClipAudio>& audio) {
  const Shared shared = shared_of(pair, audio);
  return measured.offset + measured.rate * (shared.from + shared.to) / 2.0 - pair.offset;
}

namespace {

// The measured line read at `shift` seconds from its strongest peak: the
// second clip's first sample less the first's, on the timeline.
struct LineReading {
  const PairDrift& measured;
  double driftFirst = 0.0;
  double driftSecond = 0.0;
  bool ownRate = false;
  double at(double shift) const {
    if (ownRate) return (measured.offset + shift) * (1.0 + driftFirst);
    return (measured.offset + shift + measured.rate * measured.centre) * (1.0 + driftFirst) +
           measured.centre * (driftFirst - driftSecond);
  }
};

// A line whose own rate is there, and that the clips' rates do not
// contradict, runs to the first samples at that rate. Any other is read at
// its windows' centre and carried to the first samples at the clips'
// rates: its own would tilt the start by its noise, or by the windows it
// got wrong, over the distance from there.
LineReading line_reading(const PairDrift& measured, double driftFirst, double driftSecond, double overlap) {
  const bool ownRate =
      significant_drift(measured.rate, measured.rateSd, overlap) &&
      !significant_drift(measured.rate - (driftSecond - driftFirst), measured.rateSd, overlap);
  return LineReading{measured, driftFirst, driftSecond, ownRate};
}

// A line less sure at its centre than a tenth of a millisecond says less
// than the whole clips' peak.
bool line_places(const PairDrift& measured) { return measured.found && measured.centreSd <= kLeastMove; }

}  // namespace

std::optional<double> line_start_difference(const PlacedPair& pair, const PairDrift& measured,
                                            double driftFirst, double driftSecond,
                                            const std::vector<ClipAudio>& audio) {
  if (!line_places(measured)) return std::nullopt;
  return line_reading(measured, driftFirst, driftSecond, std::max(0.0, placed_overlap(pair, audio))).at(0.0);
}

double start_difference(const PlacedPair& pair, const PairDrift& measured, double driftFirst,
                        double driftSecond, const std::vector<ClipAudio>& audio) {
  // The second clip's moment t lies at first-clip time u, and both at one
  // timeline time: startFirst + u (1 + driftFirst) = startSecond + t (1 + driftSecond).
  const auto [from, to] = shared_of(pair, audio);
  const double t = (from + to) / 2.0;
  const double fromPeak = pair.offset * (1.0 + driftFirst) + t * (driftFirst - driftSecond);
  if (!line_places(measured)) return fromPeak;
  const double overlap = std::max(0.0, to - from);
  const LineReading line = line_reading(measured, driftFirst, driftSecond, overlap);
  // The windows follow the strongest peak near the pair's lag. Where the
  // placement chose another peak on purpose (a far microphone's direct sound
  // rather than its stronger reflection), the line moves to the same peak in
  // the windows' summed correlation: as far from the strongest as the whole
  // clips' two peaks are from each other, which drift spreads alike.
  double placedShift = 0.0;
  if (std::fabs(pair.besideBest) > kLineAgreement)
    if (const LinePeak* p = peak_near(measured, pair.besideBest, kPeakAgreement)) placedShift = p->shift;
  const double fromLine = line.at(placedShift);
  const double spread = std::fabs(driftFirst - driftSecond) * overlap / 2.0;
  if (std::fabs(fromLine - fromPeak) <= kLineAgreement + spread) return fromLine;
  // A line further from the placed lag than drift over half the overlap
  // explains lies on another peak: the placed one is taken where the
  // windows show it, sharp. Where they show none there, a peak the
  // placement chose on purpose stays, and so does the whole clips' peak
  // where the clips' rates leave it sharp (blurred by less than the
  // agreement asked of two peaks): fewer windows, not the whole overlap,
  // chose the line's. Any other whole clips' peak, which drift blurs, may be
  // the blur of several, and the line holds the strongest.
  const double beside = (fromPeak - fromLine) / (1.0 + driftFirst);
  if (const LinePeak* p = peak_near(measured, beside, kPeakAgreement + spread))
    return line.at(placedShift + p->shift);
  return pair.chosen || 2.0 * spread < kPeakAgreement ? fromPeak : fromLine;
}

}  // namespace velmo
