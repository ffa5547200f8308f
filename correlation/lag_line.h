// Lag line: the straight line that lag measurements taken along a long
// overlap follow when two devices' clocks run at slightly different rates.
// Some windows lock onto the wrong peak (a pause in the sound, a knock heard
// by one device only); the fit is robust to them and says which it kept.
//
//   std::vector<LagPoint> points = ...;  // one per window along the overlap
//   LagLine line = fit_lag_line(points);
//   if (line.found) place(line.offset, line.rate);
#pragma once

#include <cstddef>
#include <vector>

namespace velmo {

// One window's measurement: the moment `time` of the second clip (seconds on
// its own clock) lies at time + offset on the first clip's clock.
struct LagPoint {
  double time = 0.0;    // seconds
  double offset = 0.0;  // seconds
  double weight = 1.0;  // > 0, relative inverse variance
};

// offset(t) = offset + rate * t, with one standard deviation for each.
struct LagLine {
  bool found = false;        // at least three points agree on a line
  double offset = 0.0;       // seconds, at the second clip's first sample
  double rate = 0.0;         // seconds per second: the clocks' relative rate less one
  double offsetSd = 0.0;     // seconds
  double rateSd = 0.0;       // seconds per second
  double centre = 0.0;       // seconds: the kept points' weighted mean time, where offset and rate part
  double centreSd = 0.0;     // seconds: of the line's offset at its centre
  std::vector<bool> inlier;  // per point: agrees with the line
  std::size_t inliers = 0;
};

// Robust weighted fit: a median-of-slopes start, then iteratively reweighted
// least squares with a biweight on the residuals, so points far off the line
// get no say at all. Deterministic for the same points in the same order.
LagLine fit_lag_line(const std::vector<LagPoint>& points);

}  // namespace velmo
