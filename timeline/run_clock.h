// The run's monotonic clock: nanoseconds from an arbitrary fixed point,
// never set back, so the difference of two readings is the time between.
//
//   const std::int64_t start = monotonic_nanoseconds();
#pragma once

#include <chrono>
#include <cstdint>

namespace velmo {

inline std::int64_t monotonic_nanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace velmo
