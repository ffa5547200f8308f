/*
 * Checks InputFile and file_modification_time against real files in a temporary folder. The tests
 * cover reading, seeking and size in both buffering modes, then the paths that must be refused,
 * and last the modification time.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <chrono>

#include "support/media_file_builder.h"

namespace velmo {
namespace {

using namespace velmo::test;

TEST(InputFile, ReadsSeeksAndSizesWithAndWithoutBuffering) {
  TempFiles files;
  // The name holds a space and multi-byte UTF-8 characters, so the path must reach the system
  // unchanged.
  const std::string path = files.write("n\xC3\xA4me \xE2\x82\xAC.bin", Bytes{1, 2, 3, 4, 5, 6, 7});
  for (InputFile::Buffering buffering : {InputFile::Buffering::on, InputFile::Buffering::off}) {
    InputFile file;
    ASSERT_TRUE(file.open(path, buffering));
    std::uint64_t size = 0;
    ASSERT_TRUE(file.size(size));
    EXPECT_EQ(size, 7u);
    unsigned char buffer[8] = {};
    ASSERT_TRUE(file.seek(5));
    // Only bytes 6 and 7 remain after offset 5, so asking for 8 returns a short count of 2. The
    // seek back to 0 must then work even though the end was reached.
    EXPECT_EQ(file.read(buffer, 8), 2u);
    EXPECT_EQ(buffer[0], 6);
    ASSERT_TRUE(file.seek(0));
    EXPECT_EQ(file.read(buffer, 3), 3u);
    EXPECT_EQ(buffer[2], 3);
    // This offset does not fit a signed 64-bit file position, so it must be refused.
    EXPECT_FALSE(file.seek(UINT64_MAX));
  }
}

TEST(InputFile, PathsThatNameNoFileAreNotOpened) {
  TempFiles files;
  const std::string real = files.write("clip.wav", Bytes{1});
  // The bytes before the NUL name an existing file; it must not be opened.
  const std::string withNul = real + std::string(1, '\0') + ".txt";
  for (const std::string& path : {withNul, files.path("missing.wav"), std::string()}) {
    InputFile file;
    EXPECT_FALSE(file.open(path));
    EXPECT_FALSE(file.is_open());
    std::int64_t seconds = 0;
    EXPECT_FALSE(file_modification_time(path, seconds));
  }
}

// Opening a FIFO for reading normally waits for a writer. A short wait fails the time limit; an
// endless one would hang the test.
TEST(InputFile, OnlyRegularFilesOpenAndNothingBlocks) {
  TempFiles files;
  UnwrittenFifo fifo(files.path("pipe.wav"));
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& path : {fifo.path(), files.folder(), std::string("/dev/null")}) {
    for (InputFile::Buffering buffering : {InputFile::Buffering::on, InputFile::Buffering::off}) {
      InputFile file;
      EXPECT_FALSE(file.open(path, buffering)) << path;
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(InputFile, ModificationTimeInSecondsSince1970) {
  TempFiles files;
  const std::string path = files.write("clip.wav", Bytes{1});
  // Access time comes first, modification time second; they differ so that reporting the wrong one
  // fails.
  const utimbuf times{1600000000, 1700000123};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
  std::int64_t seconds = 0;
  ASSERT_TRUE(file_modification_time(path, seconds));
  EXPECT_EQ(seconds, 1700000123);
}

}  // namespace
}  // namespace velmo
