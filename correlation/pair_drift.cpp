#include "correlation/pair_drift.h"

#include <algorithm>
#include <cmath>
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
// that stand out as a window's peak must.
std::vector<LinePeak> other_peaks(const SummedCorrelation& summed) {
  const std::vector<double>& s = summed.lags;
  std::vector<LinePeak> out;
  if (s.size() < 3) return out;
  double sumAbs = 0.0, sumSq = 0.0;
  std::size_t top = 0;
  for (std::size_t k = 0; k < s.size(); ++k) {
    const double v = std::fabs(s[k]);
    sumAbs += v;
    sumSq += v * v;
    if (v > std::fabs(s[top])) top = k;
  }
  const double count = static_cast<double>(s.size());
  const double mean = sumAbs / count;
  const double sd = std::sqrt(std::max(0.0, sumSq / count - mean * mean));
  // The vertex of the parabola through a peak's signed values.
  const auto at = [&](std::size_t k) {
    const double den = s[k - 1] - 2.0 * s[k] + s[k + 1];
    const double frac =
        std::fabs(den) > 1e-12 ? std::clamp(0.5 * (s[k - 1] - s[k + 1]) / den, -0.5, 0.5) : 0.0;
    return static_cast<double>(k) + frac;
  };
  if (top == 0 || top + 1 == s.size()) return out;
  const double strongest = at(top);
  for (std::size_t k = 1; k + 1 < s.size(); ++k) {
    const double v = std::fabs(s[k]);
    if (k == top || !(v >= std::fabs(s[k - 1]) && v > std::fabs(s[k + 1]))) continue;
    if (!((v - mean) >= static_cast<double>(kWindowScoreFloor) * sd)) continue;
    out.push_back({(at(k) - strongest) * summed.lagSeconds, static_cast<float>(v / std::fabs(s[top]))});
  }
  return out;
}

}  // namespace

PairDrift estimate_pair_drift(const std::vector<float>& a, const std::vector<float>& b, double offset,
                              double reach, WindowScratch& scratch) {
  PairDrift out;
  forget_windows(scratch);
  const Reading coarse = read_line(a, b, LagGuess{offset, 0.0}, reach, scratch, kCoarseStride);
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
  if (!line.found || line.inliers * 2 < fine.used.size()) return out;
  double sumSq = 0.0;
  for (std::size_t k = 0; k < fine.used.size(); ++k) {
    if (!line.inlier[k]) continue;
    const double s = static_cast<double>(fine.lags[fine.used[k]].score);
    sumSq += s * s;
  }
  out.found = true;
  out.offset = line.offset;
  out.rate = line.rate;
  out.offsetSd = line.offsetSd;
  out.rateSd = line.rateSd;
  out.score = static_cast<float>(std::sqrt(sumSq));
  out.otherPeaks = other_peaks(fine.summed);
  return out;
}

}  // namespace velmo
