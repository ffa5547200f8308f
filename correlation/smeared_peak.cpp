/*
 * Finds the run of neighbouring lags whose summed correlation stands out most, trying widths that
 * double from 4. One table of running sums serves every width, and each width's best run is scored
 * against all runs of that same width, which makes scores of different widths comparable.
 */
#include "correlation/smeared_peak.h"

#include <algorithm>
#include <cmath>

namespace velmo {

SmearedPeak find_smeared_peak(std::span<const float> r, std::int64_t lo, std::int64_t hi,
                              std::int64_t maxWidth) {
  SmearedPeak out;
  constexpr std::int64_t kNarrowest = 4;
  const std::int64_t count = hi - lo + 1;
  if (count < 2 * kNarrowest) return out;
  const std::int64_t size = static_cast<std::int64_t>(r.size());
  // prefix[i] = r over lags lo ... lo + i - 1, summed in order.
  std::vector<double> prefix(static_cast<std::size_t>(count + 1), 0.0);
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t lag = lo + i;
    // Negative lags wrap to the end of r, so lo must be at least -size and hi below size.
    prefix[static_cast<std::size_t>(i + 1)] =
        prefix[static_cast<std::size_t>(i)] +
        static_cast<double>(r[static_cast<std::size_t>(lag >= 0 ? lag : size + lag)]);
  }
  // Widths up to half the window, so that each is rated against runs that
  // mostly miss the plateau.
  for (std::int64_t width = kNarrowest; width <= maxWidth && 2 * width <= count; width *= 2) {
    const std::int64_t runs = count - width + 1;
    double sum = 0.0, sumSq = 0.0, best = -1.0;
    std::int64_t bestAt = 0;
    for (std::int64_t i = 0; i < runs; ++i) {
      // The run's sum is one subtraction whatever its width. The magnitude is taken after summing,
      // so an inverted plateau counts too, while values of mixed sign cancel.
      const double v =
          std::fabs(prefix[static_cast<std::size_t>(i + width)] - prefix[static_cast<std::size_t>(i)]);
      sum += v;
      sumSq += v * v;
      if (v > best) {
        best = v;
        bestAt = i;
      }
    }
    const double mean = sum / static_cast<double>(runs);
    const double variance = std::max(0.0, sumSq / static_cast<double>(runs) - mean * mean);
    const float score = static_cast<float>((best - mean) / std::max(std::sqrt(variance), 1e-12));
    // A wider run must score strictly higher, so a tie keeps the narrower one.
    if (!out.found || score > out.score) {
      out.found = true;
      // Four lags from 10 cover 10 to 13, with their middle at 11.5.
      out.centre = static_cast<double>(lo + bestAt) + static_cast<double>(width - 1) / 2.0;
      out.width = width;
      out.score = score;
    }
  }
  return out;
}

}  // namespace velmo
