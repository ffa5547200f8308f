// Frame rates as exact fractions. Media report a rate as a decimal (29.97,
// 23.976...); editors want the fraction behind it (30000/1001), and the
// interchange formats want it in their own shape (a timebase with an NTSC
// flag, a rational rate, a numerator and denominator).
//
//   FrameRate rate = sequence_rate(model, session);  // 30000/1001 for 29.97 cameras
//   std::int64_t frame = rate.nearest_frame(seconds);
#pragma once

#include <cstdint>

#include "exports/export_model.h"

namespace velmo {

struct FrameRate {
  std::int64_t num = 25;
  std::int64_t den = 1;

  double fps() const { return static_cast<double>(num) / static_cast<double>(den); }
  // 24000/1001, 30000/1001, 60000/1001...: the rates editors call NTSC.
  bool ntsc() const { return den == 1001; }
  // The whole-number rate the frames are counted in: 30 for 29.97.
  std::int64_t timebase() const { return ntsc() ? num / 1000 : (num + den / 2) / den; }
  // The frame whose start is nearest to the time, seconds.
  std::int64_t nearest_frame(double seconds) const;
  // Seconds at the start of the frame.
  double seconds(std::int64_t frame) const;

  bool operator==(const FrameRate&) const = default;
};

// The fraction a reported rate stands for: n*1000/1001 when it lies within
// 0.01 of one, a whole number when it is one, otherwise thousandths.
// Rates that are not positive give 25.
FrameRate frame_rate_from_fps(double fps);

// The most common rate among the session's video clips (the earliest in
// request order on a tie), 25 when the session has no video.
FrameRate sequence_rate(const ExportModel& model, const ExportSession& session);

// Rounds to the nearest whole number of units (halves away from zero).
std::int64_t nearest_unit(double seconds, double unitsPerSecond);

}  // namespace velmo
