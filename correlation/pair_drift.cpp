#include "correlation/pair_drift.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "correlation/lag_line.h"

namespace velmo {
namespace {

// Tuning constant: the second reading only has to take up what the first
// line got wrong; 0.19 s still leaves 760 lags to rate each window's peak
// against, and a window's transform of 2^15 points.
constexpr double kSecondReach = 0.19;
// Tuning constant: the first reading of a long overlap, on the widest
// transforms, only has to bring the line within the second's reach; every
// other window does that, and the second reading reads them all.
constexpr std::int64_t kCoarseStride = 2;
// Tuning constants: readings from a refined line, at most; and the change of
// the line at either end of the clip (seconds) below which it has settled.
constexpr int kReadings = 3;
constexpr double kSettled = 2e-6;
constexpr double kRate = 2000.0;  // analysis samples per second
// Tuning constant: trial rates this far apart leave one within 25 ppm of
// the clocks' own, which blurs a 10 s window (a short overlap's) by a
// quarter of a millisecond, half a lag: its peak still stands out.
constexpr double kTrialRateStep = 50e-6;

struct Reading {
  std::vector<WindowLag> lags;
  std::vector<std::size_t> used;  // positions in lags of the windows that stand out
  LagLine line;
  SummedCorrelation summed;
};

Reading read_line(const std::vector<float>& a, const std::vector<float>& b, LagGuess guess, double reach,
                  WindowScratch& scratch, std::int64_t stride = 1) {
  Reading r;
  r.lags = measure_window_lags(a, b, guess, reach, scratch, &r.summed, stride);
  std::vector<LagPoint> points;
  for (std::size_t i = 0; i < r.lags.size(); ++i) {
    const WindowLag& w = r.lags[i];
    if (!(w.score >= kWindowScoreFloor)) continue;
    // A window's lag scatters about inversely to how far its peak stands out.
    const double s = static_cast<double>(w.score);
    points.push_back({w.time, w.offset, s * s});
    r.used.push_back(i);
  }
  r.line = fit_lag_line(points);
  return r;
}

// The peaks of the windows' summed correlation, other than its strongest,
// that stand out by kEchoPeakFloor: rated, and refined to a fraction of a
// lag, as one window's peak is.
std::vector<LinePeak> other_peaks(const SummedCorrelation& summed) {
  const std::span<const float> s = summed.lags;
  std::vector<LinePeak> out;
  const LagWindow all{0, static_cast<std::int64_t>(s.size()) - 1};
  if (all.hi < 2) return out;
  const PairOutcome top = search_window(s, all);
  if (!(all.lo < top.peakLag && top.peakLag < all.hi)) return out;
  const double strongest = std::fabs(static_cast<double>(s[static_cast<std::size_t>(top.peakLag)]));
  for (std::int64_t k = 1; k < all.hi; ++k) {
    const double v = std::fabs(static_cast<double>(correlation_at(s, k)));
    if (k == top.peakLag ||
        !(v >= std::fabs(correlation_at(s, k - 1)) && v > std::fabs(correlation_at(s, k + 1))))
      continue;
    const double score = (v - top.mean) / top.sd;
    if (!(score >= static_cast<double>(kEchoPeakFloor))) continue;
    const double at = static_cast<double>(k) + peak_fraction(s, all, k);
    out.push_back(
        {(at - top.lag) * summed.lagSeconds, static_cast<float>(v / strongest), static_cast<float>(score)});
  }
  return out;
}

// The windows' combined score on a line: sqrt of the sum of its agreeing
// windows' squared scores.
double line_score(const Reading& r) {
  double sumSq = 0.0;
  for (std::size_t k = 0; k < r.used.size(); ++k) {
    if (!r.line.inlier[k]) continue;
    const double s = static_cast<double>(r.lags[r.used[k]].score);
    sumSq += s * s;
  }
  return std::sqrt(sumSq);
}

bool holds(const Reading& r) { return r.line.found && r.line.inliers * 2 >= r.used.size(); }

// The first reading from a line through `offset` at the middle of the
// overlap. Read at the clocks' common rate first; where that shows no line,
// at trial rates either way, and the line the windows agree on best is kept.
Reading first_reading(const std::vector<float>& a, const std::vector<float>& b, double offset, double reach,
                      bool tryRates, WindowScratch& scratch) {
  Reading best = read_line(a, b, LagGuess{offset, 0.0}, reach, scratch, kCoarseStride);
  if (best.line.found || !tryRates) return best;
  const double middle = (std::max(0.0, -offset) + std::min(static_cast<double>(b.size()) / kRate,
                                                           static_cast<double>(a.size()) / kRate - offset)) /
                        2.0;
  double bestScore = 0.0;
  const int steps = static_cast<int>(std::lround(kLargestDrift / kTrialRateStep));
  for (int k = 1; k <= steps; ++k)
    for (const double trial : {k * kTrialRateStep, -k * kTrialRateStep}) {
      Reading r = read_line(a, b, LagGuess{offset - trial * middle, trial}, reach, scratch, kCoarseStride);
      if (!holds(r)) continue;
      const double score = line_score(r);
      if (score > bestScore) {
        bestScore = score;
        best = std::move(r);
      }
    }
  return best;
}

}  // namespace

PairDrift estimate_pair_drift(const std::vector<float>& a, const std::vector<float>& b, double offset,
                              double reach, WindowScratch& scratch, TrialRates trials) {
  PairDrift out;
  forget_windows(scratch);
  const Reading coarse = first_reading(a, b, offset, reach, trials == TrialRates::kWhereNoLine, scratch);
  out.windows = coarse.lags.size();
  out.agreeing = coarse.line.inliers;
  if (!coarse.line.found) return out;
  // The parabola through a peak close to a whole lag underestimates how far
  // off it is, so each reading moves only part of the way from the guess to
  // the truth: read again from the new line until it stops moving.
  Reading fine = read_line(a, b, LagGuess{coarse.line.offset, coarse.line.rate}, kSecondReach, scratch);
  for (int pass = 1; pass < kReadings && fine.line.found; ++pass) {
    Reading next = read_line(a, b, LagGuess{fine.line.offset, fine.line.rate}, kSecondReach, scratch);
    const double span = static_cast<double>(b.size()) / kRate;
    const bool settled = std::fabs(next.line.offset - fine.line.offset) < kSettled &&
                         std::fabs((next.line.rate - fine.line.rate) * span) < kSettled;
    fine = std::move(next);
    if (settled) break;
  }
  const LagLine& line = fine.line;
  out.windows = fine.lags.size();
  out.agreeing = line.inliers;
  if (!holds(fine)) return out;
  out.found = true;
  out.offset = line.offset;
  out.rate = line.rate;
  out.rateSd = line.rateSd;
  out.centre = line.centre;
  out.centreSd = line.centreSd;
  out.score = static_cast<float>(line_score(fine));
  out.otherPeaks = other_peaks(fine.summed);
  return out;
}

}  // namespace velmo
