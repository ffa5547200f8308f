/*
 * Turns decimal frame rates into exact fractions, picks one for a whole session, and converts
 * between seconds and whole units. sequence_rate sends each usable clip's rate through
 * frame_rate_from_fps first, so that 29.97 and 29.97003 land on one fraction and are counted
 * together.
 */
#include "exports/frame_rate.h"

#include <cmath>
#include <numeric>
#include <vector>

namespace velmo {

std::int64_t nearest_unit(double seconds, double unitsPerSecond) {
  return static_cast<std::int64_t>(std::llround(seconds * unitsPerSecond));
}

std::int64_t FrameRate::nearest_frame(double seconds) const {
  // seconds * num / den in one rounding: 29.97 fps must not drift by a frame an hour.
  return static_cast<std::int64_t>(
      std::llround(seconds * static_cast<double>(num) / static_cast<double>(den)));
}

double FrameRate::seconds(std::int64_t frame) const {
  return static_cast<double>(frame) * static_cast<double>(den) / static_cast<double>(num);
}

FrameRate frame_rate_from_fps(double fps) {
  // Written as a negation so that NaN falls back to 25 too.
  if (!(fps > 0.0) || fps > 1e6) return FrameRate{};
  const double ntscBase = std::round(fps * 1.001);
  // 29.97 * 1.001 rounds to 30, and 30 / 1.001 is within 0.01 of 29.97, giving 30000/1001. The
  // second test keeps low whole rates whole: 5 lies within 0.01 of 5 / 1.001 as well.
  if (ntscBase >= 1.0 && std::fabs(fps - ntscBase / 1.001) < 0.01 && std::fabs(fps - ntscBase) > 0.01)
    return FrameRate{static_cast<std::int64_t>(ntscBase) * 1000, 1001};
  if (std::fabs(fps - std::round(fps)) < 0.001 && std::round(fps) >= 1.0)
    return FrameRate{static_cast<std::int64_t>(std::round(fps)), 1};
  // 12.5 becomes 12500/1000, then 25/2.
  std::int64_t num = std::llround(fps * 1000.0);
  std::int64_t den = 1000;
  const std::int64_t common = std::gcd(num, den);
  return FrameRate{num / common, den / common};
}

FrameRate sequence_rate(const ExportModel& model, const ExportSession& session) {
  std::vector<FrameRate> rates;
  std::vector<int> counts;
  for (const std::size_t index : session.clips) {
    const ExportClip& clip = model.clips[index];
    if (!clip.media.hasVideo || !(clip.media.fps > 0.0)) continue;
    const FrameRate rate = frame_rate_from_fps(clip.media.fps);
    std::size_t k = 0;
    while (k < rates.size() && !(rates[k] == rate)) ++k;
    if (k == rates.size()) {
      rates.push_back(rate);
      counts.push_back(0);
    }
    ++counts[k];
  }
  std::size_t best = 0;
  for (std::size_t k = 1; k < rates.size(); ++k)
    if (counts[k] > counts[best]) best = k;
  return rates.empty() ? FrameRate{} : rates[best];
}

}  // namespace velmo
