// Smeared peak: where in a pair's correlation a peak lies that clock drift
// has spread over many lags. When one clip runs fast against the other,
// every stretch of the overlap peaks at a slightly different lag, and the
// whole clips' peak turns into a low plateau; summing the correlation over a
// run of lags as wide as the plateau gathers it back. The sum over widths of
// 4, 8, 16, ... lags, rated like a peak against all the runs of the window,
// finds the plateau for a windowed measurement to confirm.
//
//   SmearedPeak p = find_smeared_peak(scratch.correlation, lo, hi, 1024);
//   if (p.score >= 8.0f) estimate_pair_drift(a, b, p.centre / 2000.0, ...);
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmo {

struct SmearedPeak {
  bool found = false;      // the window holds a run of the smallest width
  double centre = 0.0;     // lag (analysis samples, second after first) at the run's middle
  std::int64_t width = 0;  // lags summed
  float score = 0.0f;      // the best run's |sum| over the mean, in standard deviations
};

// Searches the lags lo ... hi of the correlation r (r[lag] for lag >= 0,
// r[size + lag] below zero) for the run of consecutive lags, of a width from
// 4 up to maxWidth, whose sum stands out most.
SmearedPeak find_smeared_peak(std::span<const float> r, std::int64_t lo, std::int64_t hi,
                              std::int64_t maxWidth);

}  // namespace velmo
