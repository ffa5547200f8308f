// Deterministic test signals shared by the filter and transform tests.
//
//   std::vector<float> x = random_signal(4096, 7);
#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace velmo::test {

// n samples of uniform noise in [-1, 1), the same for the same seed.
inline std::vector<float> random_signal(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = dist(gen);
  return x;
}

}  // namespace velmo::test
