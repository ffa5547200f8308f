// The analysis signal's grid: every clip ends up mono, 32-bit float, exactly
// 2000 samples per second. The decimated samples are smoothed and
// interpolated onto that grid.
//
//   std::vector<float> signal = resample_to_analysis_rate(decimator.finish(), decimator.output_rate());
#pragma once

#include <vector>

namespace velmo {

inline constexpr double kAnalysisRate = 2000.0;  // samples per second

// Smooths the decimated samples (33 taps) and interpolates them linearly
// onto the 2000-per-second grid; a 2000 Hz input is returned unchanged.
std::vector<float> resample_to_analysis_rate(const std::vector<float>& decimated, double rate);

}  // namespace velmo
