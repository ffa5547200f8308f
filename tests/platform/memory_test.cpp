#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace velmo {
namespace {

// Buffers on either side of the 2 MiB line: zeroed or left unset as their
// kind says, usable to the last element, and given back when they go.
TEST(LargeBuffer, SmallAndMappedBuffersHoldTheirElements) {
  for (const std::size_t n : {std::size_t{1}, std::size_t{1000}, (std::size_t{2} << 20) / 4 - 1,
                              (std::size_t{2} << 20) / 4, (std::size_t{5} << 20) / 4 + 3}) {
    LargeBuffer<float> zeroed(n);
    EXPECT_EQ(zeroed.front(), 0.0f) << n;
    EXPECT_EQ(zeroed.back(), 0.0f) << n;
    UnfilledVector<float> unset;
    size_scratch(unset, n);
    for (std::size_t i = 0; i < n; ++i) unset[i] = static_cast<float>(i);
    EXPECT_EQ(unset.back(), static_cast<float>(n - 1)) << n;
#ifdef __linux__
    // Mapped buffers start on a large page, so that all of them can be one.
    if (n * sizeof(float) >= (std::size_t{2} << 20)) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(unset.data()) % (std::uintptr_t{2} << 20), 0u) << n;
    }
#endif
  }
}

TEST(LargeBuffer, ScratchKeepsItsStorageAndValuesWhenLargeEnough) {
  UnfilledVector<float> v;
  size_scratch(v, 1 << 20);
  v[100] = 5.0f;
  const float* storage = v.data();
  size_scratch(v, 1000);
  EXPECT_EQ(v.data(), storage);
  EXPECT_EQ(v[100], 5.0f);
  size_scratch(v, 2 << 20);
  EXPECT_EQ(v.size(), std::size_t{2} << 20);
}

}  // namespace
}  // namespace velmo
