#include "correlation/lag_line.h"

#include <algorithm>
#include <cmath>

namespace velmo {
namespace {

// The median of values (reordered); values must not be empty.
double median(std::vector<double>& values) {
  const std::size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  const double upper = values[mid];
  if (values.size() % 2 == 1) return upper;
  const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
  return 0.5 * (lower + upper);
}

// A biweight that reaches zero at 4.685 scales keeps 95% of the efficiency
// of least squares on clean points and drops gross outliers completely.
constexpr double kBiweightLimit = 4.685;
// Tuning constant: a residual scale below a twentieth of an analysis sample
// is measurement rounding, not a sign that every other point is an outlier.
constexpr double kScaleFloor = 2.5e-5;
constexpr int kIterations = 30;
// Tuning constant: besides the scatter that shrinks as a window's peak
// stands out more, each window's lag carries an error of its own, about
// this many seconds, that no score removes (reflections and the peak's
// interpolation bend it). Measured on generated shoots: with it, 448 lines
// missed their true rate by 0.4 stated deviations at the median and 2.6 at
// the 99th percentile, as plain Gaussian scatter would; without it, by 1.6
// and 28, the most with only three or four windows.
constexpr double kWindowLagError = 1e-5;

struct WeightedLine {
  bool ok = false;
  double mean = 0.0;   // the weighted mean time, where the two estimates are independent
  double level = 0.0;  // offset at the mean time
  double rate = 0.0;
  double sumW = 0.0;
  double sumWdt2 = 0.0;
};

WeightedLine weighted_line(const std::vector<LagPoint>& p, const std::vector<double>& w) {
  WeightedLine l;
  double sw = 0.0, st = 0.0, sy = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    sw += w[i];
    st += w[i] * p[i].time;
    sy += w[i] * p[i].offset;
  }
  if (!(sw > 0.0)) return l;
  l.mean = st / sw;
  l.level = sy / sw;
  double stt = 0.0, sty = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const double dt = p[i].time - l.mean;
    stt += w[i] * dt * dt;
    sty += w[i] * dt * (p[i].offset - l.level);
  }
  if (!(stt > 0.0)) return l;
  l.ok = true;
  l.rate = sty / stt;
  l.sumW = sw;
  l.sumWdt2 = stt;
  return l;
}

}  // namespace

LagLine fit_lag_line(const std::vector<LagPoint>& points) {
  LagLine out;
  const std::size_t n = points.size();
  out.inlier.assign(n, false);
  if (n < 3) return out;

  // Start: the median of the slopes between all pairs of points and the
  // median intercept (Theil and Sen). It tolerates nearly a third of the
  // points being wrong and, unlike random sampling, needs no seed.
  std::vector<double> slopes;
  slopes.reserve(n * (n - 1) / 2);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const double dt = points[j].time - points[i].time;
      if (dt != 0.0) slopes.push_back((points[j].offset - points[i].offset) / dt);
    }
  }
  if (slopes.empty()) return out;
  double rate = median(slopes);
  std::vector<double> values(n);
  for (std::size_t i = 0; i < n; ++i) values[i] = points[i].offset - rate * points[i].time;
  double offset = median(values);

  std::vector<double> residual(n), weight(n);
  double limit = 0.0;
  WeightedLine line;
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    for (std::size_t i = 0; i < n; ++i) {
      residual[i] = points[i].offset - (offset + rate * points[i].time);
      values[i] = std::fabs(residual[i]);
    }
    const double scale = std::max(1.4826 * median(values), kScaleFloor);
    limit = kBiweightLimit * scale;
    for (std::size_t i = 0; i < n; ++i) {
      const double u = residual[i] / limit;
      weight[i] = std::fabs(u) < 1.0 ? points[i].weight * (1.0 - u * u) * (1.0 - u * u) : 0.0;
    }
    line = weighted_line(points, weight);
    if (!line.ok) return out;
    const double nextOffset = line.level - line.rate * line.mean;
    const bool settled = std::fabs(nextOffset - offset) < 1e-9 && std::fabs(line.rate - rate) < 1e-12;
    offset = nextOffset;
    rate = line.rate;
    if (settled) break;
  }

  double sumWr2 = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = points[i].offset - (offset + rate * points[i].time);
    out.inlier[i] = std::fabs(r) < limit;
    if (out.inlier[i]) ++out.inliers;
    sumWr2 += weight[i] * r * r;
  }
  if (out.inliers < 3) return out;
  // Weighted least squares: point i has variance sigma^2 / weight, and sigma^2
  // is estimated from the kept points' residuals, so the weights' common
  // scale cancels. Each point's own error of kWindowLagError adds to both
  // estimates as it passes through their weights.
  const double variance = sumWr2 / static_cast<double>(out.inliers - 2);
  double sumW2 = 0.0, sumW2dt2 = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w2dt = weight[i] * (points[i].time - line.mean);
    sumW2 += weight[i] * weight[i];
    sumW2dt2 += w2dt * w2dt;
  }
  const double own = kWindowLagError * kWindowLagError;
  const double levelVar = variance / line.sumW + own * sumW2 / (line.sumW * line.sumW);
  const double rateVar = variance / line.sumWdt2 + own * sumW2dt2 / (line.sumWdt2 * line.sumWdt2);
  out.found = true;
  out.offset = offset;
  out.rate = rate;
  out.rateSd = std::sqrt(rateVar);
  out.centre = line.mean;
  out.centreSd = std::sqrt(levelVar);
  out.offsetSd = std::sqrt(levelVar + line.mean * line.mean * rateVar);
  return out;
}

}  // namespace velmo
