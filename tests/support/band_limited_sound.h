// A band-limited test sound that can be read at any time, so that one clip
// can start a fraction of a sample later than another.
//
//   const test::BandLimitedSound sound(7);
//   std::vector<float> a = sound.clip(0, 12000), b = sound.clip(1234.5, 7000);
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace velmo::test {

// White noise (one value per analysis sample) through a windowed-sinc
// low-pass at 0.4 of the rate.
class BandLimitedSound {
 public:
  explicit BandLimitedSound(unsigned seed) : white_(kPad + 30000 + kPad) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> dist(0.0, 1.0);
    for (double& v : white_) v = dist(gen);
  }
  // The clip that starts `start` samples into the sound (start > -5000).
  std::vector<float> clip(double start, std::size_t length, float gain = 1.0f) const {
    std::vector<float> x(length);
    for (std::size_t n = 0; n < length; ++n) {
      const double t = start + static_cast<double>(n) + kPad;
      const std::int64_t base = static_cast<std::int64_t>(std::floor(t));
      double v = 0.0;
      for (std::int64_t k = base - kTaps + 1; k <= base + kTaps; ++k) {
        v += white_[static_cast<std::size_t>(k)] * kernel(t - static_cast<double>(k));
      }
      x[n] = gain * static_cast<float>(v);
    }
    return x;
  }

 private:
  static constexpr double kTwoPi = 6.283185307179586;
  static constexpr std::int64_t kTaps = 32;
  static constexpr double kPad = 5000;
  static double kernel(double u) {
    const double band = 0.8;  // twice the cut-off, in cycles per sample
    const double sinc = u == 0.0 ? 1.0 : std::sin(kTwoPi / 2 * band * u) / (kTwoPi / 2 * band * u);
    return band * sinc * (0.5 + 0.5 * std::cos(kTwoPi / 2 * u / kTaps));
  }
  std::vector<double> white_;
};

}  // namespace velmo::test
