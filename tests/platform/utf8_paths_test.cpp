#include "platform/utf8_paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/media_file_builder.h"

namespace velmo {
namespace {

// A name beyond ASCII reaches the file system and comes back as the same
// UTF-8 bytes, by a path built from the text and by a path the system listed.
TEST(Utf8Paths, NamesBeyondAsciiGoAndComeBackUnchanged) {
  test::TempFiles files;
  const std::string name = "n\xC3\xA4me \xE2\x82\xAC.bin";
  const std::string path = files.write(name, test::Bytes{1});
  EXPECT_TRUE(std::ifstream(path_from_utf8(path)).good());
  EXPECT_EQ(path_to_utf8(path_from_utf8(path)), path);
  EXPECT_EQ(path_to_utf8(path_from_utf8(path).filename()), name);
  EXPECT_EQ(path_to_utf8(path_from_utf8("a/b") / "c", true), "a/b/c");
}

}  // namespace
}  // namespace velmo
