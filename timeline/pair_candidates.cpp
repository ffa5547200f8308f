/*
 * Splits each pair's peaks into a best one, echoes, faint echoes and rivals by distance from the
 * best and share of its score, then returns the pairs in clip order whatever order they came in.
 */
#include "timeline/pair_candidates.h"

#include <algorithm>
#include <cstdlib>

#include "media/analysis_resample.h"

namespace velmo {

// The faint peaks are left out. The result is not sorted by score overall: an echo at 0.5 of the
// best precedes a rival at 0.9.
std::vector<CandidateOffset> PairCandidates::all() const {
  std::vector<CandidateOffset> out{best};
  out.insert(out.end(), echoes.begin(), echoes.end());
  out.insert(out.end(), rivals.begin(), rivals.end());
  return out;
}

PairCandidates candidates_of(const PairPeaks& pair, float minScore) {
  // Read unchecked, so pair_candidates must skip pairs without peaks.
  const PeakCandidate& best = pair.peaks[0];
  PairCandidates c;
  c.first = pair.first;
  c.second = pair.second;
  c.best = CandidateOffset{best.lag / kAnalysisRate, best.score};
  c.weak = best.score < kWeakFactor * minScore;
  for (std::size_t k = 1; k < pair.peaks.size(); ++k) {
    const PeakCandidate& peak = pair.peaks[k];
    const CandidateOffset offset{peak.lag / kAnalysisRate, peak.score};
    // With a best score of 10, a peak 100 lags away scoring 5 is an echo, 3 is faint and 2 is
    // dropped; 200 lags away, 8 is a rival and 5 is dropped.
    if (std::llabs(peak.peakLag - best.peakLag) <= kEchoReach) {
      if (peak.score >= kEchoShare * best.score)
        c.echoes.push_back(offset);
      else if (peak.score >= kFaintShare * best.score)
        c.faint.push_back(offset);
    } else if (peak.score >= kAmbiguousShare * best.score) {
      c.rivals.push_back(offset);
    }
  }
  return c;
}

std::vector<PairCandidates> pair_candidates(std::vector<PairPeaks> peaks, float minScore) {
  // The correlation stage hands pairs over in the order they finished.
  std::sort(peaks.begin(), peaks.end(), [](const PairPeaks& x, const PairPeaks& y) {
    return x.first != y.first ? x.first < y.first : x.second < y.second;
  });
  std::vector<PairCandidates> out;
  for (const PairPeaks& p : peaks)
    if (!p.peaks.empty()) out.push_back(candidates_of(p, minScore));
  return out;
}

}  // namespace velmo
