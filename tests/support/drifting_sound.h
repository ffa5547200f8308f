// A long band-limited test sound with pauses, recorded by devices whose
// clocks run fast or slow: a clip reads the sound at start + n * (1 + drift)
// and adds its own noise. Built for clips of many minutes at the analysis
// rate, so the reading kernel is tabulated.
//
//   const test::DriftingSound sound(3, 3600.0);
//   std::vector<float> a = sound.clip(0.0, 600.0, 0.0, 1);
//   std::vector<float> b = sound.clip(100.0, 300.0, 50e-6, 2);  // a device at +50 ppm
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace velmo::test {

class DriftingSound {
 public:
  static constexpr double kRate = 2000.0;

  // seconds: how much sound there is, from time 0.
  DriftingSound(unsigned seed, double seconds)
      : source_(static_cast<std::size_t>(seconds * kRate) + 2 * kPad), table_((kPhases + 1) * 2 * kTaps) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> white(0.0, 1.0);
    std::uniform_real_distribution<double> length(0.2, 2.5);
    // Phrases and pauses of 0.2 to 2.5 s; a pause keeps a little room tone.
    std::size_t n = 0;
    bool loud = true;
    while (n < source_.size()) {
      const std::size_t end = std::min(source_.size(), n + static_cast<std::size_t>(length(gen) * kRate));
      const double gain = loud ? 1.0 : 0.03;
      for (; n < end; ++n) source_[n] = gain * white(gen);
      loud = !loud;
    }
    for (std::size_t p = 0; p <= kPhases; ++p) {
      for (std::size_t i = 0; i < 2 * kTaps; ++i) {
        const double u =
            static_cast<double>(p) / kPhases + static_cast<double>(kTaps) - 1.0 - static_cast<double>(i);
        table_[p * 2 * kTaps + i] = kernel(u);
      }
    }
  }

  // The clip a device records from `start` seconds for `seconds` of its own
  // clock, its clock running `drift` (seconds per second) slow, so its
  // moment t lies at start + t * (1 + drift); noise 26 dB below the sound.
  std::vector<float> clip(double start, double seconds, double drift, unsigned noiseSeed) const {
    std::mt19937 gen(noiseSeed);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t n = 0; n < x.size(); ++n) {
      const double t = (start + static_cast<double>(n) / kRate * (1.0 + drift)) * kRate + kPad;
      const double base = std::floor(t);
      const double phase = (t - base) * kPhases;
      const std::size_t p = static_cast<std::size_t>(phase);
      const double mix = phase - static_cast<double>(p);
      const std::size_t k0 = static_cast<std::size_t>(base) - kTaps + 1;
      double v = 0.0;
      for (std::size_t i = 0; i < 2 * kTaps; ++i) {
        const double w = table_[p * 2 * kTaps + i] * (1.0 - mix) + table_[(p + 1) * 2 * kTaps + i] * mix;
        v += source_[k0 + i] * w;
      }
      x[n] = static_cast<float>(v + noise(gen));
    }
    return x;
  }

 private:
  static constexpr std::size_t kTaps = 12;
  static constexpr std::size_t kPhases = 1024;
  static constexpr std::size_t kPad = 4000;
  static double kernel(double u) {
    const double pi = 3.141592653589793;
    const double band = 0.8;  // twice the cut-off, in cycles per sample
    const double x = pi * band * u;
    const double sinc = x == 0.0 ? 1.0 : std::sin(x) / x;
    return band * sinc * (0.5 + 0.5 * std::cos(pi * u / static_cast<double>(kTaps)));
  }
  std::vector<double> source_;
  std::vector<double> table_;
};

}  // namespace velmo::test
