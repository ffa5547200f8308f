// Truncation of a float toward zero into a 32-bit integer, as the debug log
// prints scores and thresholds. A plain cast is undefined for values out of
// range; the shipped x86-64 build's conversion yields INT32_MIN for those and
// for NaN, so every platform prints that.
//
//   write_stderr_line("score " + std::to_string(truncate_to_int32(score)));
#pragma once

#include <cstdint>

namespace velmo {

inline std::int32_t truncate_to_int32(float value) {
  // -2^31 and 2^31 are exact in float; the range check also fails for NaN.
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

}  // namespace velmo
