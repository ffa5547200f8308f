#include "media/byte_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "support/media_file_builder.h"

namespace velmo {
namespace {

using namespace velmo::test;

// One series of reads, run over the file and over the same bytes in memory:
// both give exactly the bytes that lie at each offset, however the reads
// jump about (a file source skips its seek only when the file already
// stands there).
TEST(ByteSource, FileAndMemoryGiveTheSameBytesForAnyReadOrder) {
  Bytes content(10000);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<unsigned char>(i * 7 + i / 256);
  struct Read {
    std::uint64_t offset;
    std::size_t count;
  };
  const std::vector<Read> reads = {
      {0, 12},    {12, 8},
      {20, 4000},  // one after another: no seek between
      {8, 16},    {9990, 10},
      {100, 1},                // back and forth
      {9995, 64},              // straddles the end: what is there
      {7, 100},   {10000, 4},  // after a short read; at the end
      {5000, 0},  {std::numeric_limits<std::uint64_t>::max(), 8},
      {4999, 2},  {0, 10000},
  };
  TempFiles files;
  FileSource file;
  ASSERT_TRUE(file.open(files.write("bytes.bin", content)));
  MemorySource memory(content);
  for (ByteSource* source : std::initializer_list<ByteSource*>{&file, &memory}) {
    EXPECT_EQ(source->size(), content.size());
    for (const Read& r : reads) {
      const std::uint64_t present = r.offset >= content.size() ? 0 : content.size() - r.offset;
      const std::size_t expected = static_cast<std::size_t>(std::min<std::uint64_t>(r.count, present));
      Bytes buffer(r.count + 1, 0xEE);
      ASSERT_EQ(source->read_at(r.offset, buffer.data(), r.count), expected) << r.offset << "+" << r.count;
      for (std::size_t i = 0; i < expected; ++i)
        ASSERT_EQ(buffer[i], content[r.offset + i]) << r.offset << "+" << r.count << " at " << i;
      EXPECT_EQ(buffer[expected], 0xEE) << "nothing written past what was read";
    }
  }
}

TEST(ByteSource, ReadBytesRefusesLengthsPastTheEndBeforeAllocating) {
  const Bytes content(100, 0x42);
  MemorySource source(content);
  const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
  Bytes buffer;
  EXPECT_TRUE(source.read_bytes(40, 60, buffer));
  EXPECT_EQ(buffer, Bytes(60, 0x42));
  EXPECT_TRUE(source.read_bytes(100, 0, buffer));
  EXPECT_TRUE(buffer.empty());
  EXPECT_FALSE(source.read_bytes(40, 61, buffer));
  EXPECT_FALSE(source.read_bytes(101, 1, buffer));
  EXPECT_FALSE(source.read_bytes(1, huge, buffer));  // would throw if it were allocated
  EXPECT_FALSE(source.read_bytes(huge, 2, buffer));  // offset + length wraps
}

}  // namespace
}  // namespace velmo
