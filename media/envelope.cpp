// The loudness curve of an analysis signal: one value per 0.1 s.
#include <cmath>

#include "media/envelope.h"

namespace velmo {

std::vector<std::int32_t> compute_envelope(const std::vector<float>& signal) {
  constexpr std::size_t kBlock = 200;
  std::vector<std::int32_t> envelope;
  envelope.reserve(signal.size() / kBlock);
  for (std::size_t start = 0; start + kBlock <= signal.size(); start += kBlock) {
    double power = 0.0;
    for (std::size_t i = start; i < start + kBlock; ++i) {
      const double x = signal[i];
      power += x * x;
    }
    // std::round rounds halves away from zero. The floor applies to the
    // rounded value: -99.4 dB stays -99, -99.6 dB becomes -100. A float file
    // holding NaN or infinity must still give a representable integer: NaN
    // reads as the floor, infinity as the largest value.
    double db = std::round(10.0 * std::log10(power / 200.0 + 1e-12));
    if (!(db >= -99.0)) db = -100.0;
    if (db > 2147483647.0) db = 2147483647.0;
    envelope.push_back(static_cast<std::int32_t>(db));
  }
  return envelope;
}

}  // namespace velmo
