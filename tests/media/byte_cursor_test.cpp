/*
 * Checks that ByteCursor reads in both byte orders and that a read, skip or sub-range past the end
 * is refused without moving the cursor.
 */
#include "media/byte_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace velmo {
namespace {

TEST(ByteCursor, ReadsBothByteOrdersAndStopsAtTheEnd) {
  const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  ByteCursor c(bytes, sizeof bytes);
  std::uint32_t be = 0, le = 0;
  std::uint16_t small = 0;
  ASSERT_TRUE(c.be32(be));
  ASSERT_TRUE(c.le32(le));
  EXPECT_EQ(be, 0x01020304u);
  EXPECT_EQ(le, 0x08070605u);
  EXPECT_FALSE(c.be16(small)) << "one byte left";
  EXPECT_EQ(c.position(), 8u) << "a failed read must not move the cursor";
  ASSERT_TRUE(c.u8(small));
  EXPECT_EQ(small, 9u);
  EXPECT_FALSE(c.skip(1));
}

TEST(ByteCursor, SizesNearTheTopOfTheRangeDoNotWrap) {
  const unsigned char bytes[4] = {};
  ByteCursor c(bytes, sizeof bytes);
  ASSERT_TRUE(c.skip(2));
  EXPECT_FALSE(c.skip(std::numeric_limits<std::size_t>::max()));
  // With the cursor at 2, adding this count to the position would give exactly 2^64 in 64 bits,
  // which wraps to 0 and looks in range.
  EXPECT_FALSE(c.has(std::numeric_limits<std::size_t>::max() - 1));
  ByteCursor part(nullptr, 0);
  EXPECT_FALSE(c.sub(3, part));
  // The refused sub(3) took nothing, so both remaining bytes still go to part.
  ASSERT_TRUE(c.sub(2, part));
  EXPECT_EQ(part.remaining(), 2u);
  EXPECT_EQ(c.remaining(), 0u);
  std::uint8_t narrow = 0;
  EXPECT_FALSE(part.be16(narrow)) << "a value wider than its destination is refused";
}

}  // namespace
}  // namespace velmo
