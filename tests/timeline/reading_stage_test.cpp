// The file name shown in a clip's reading progress line.
#include "timeline/reading_stage.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(ReadingStage, FileNameAfterTheLastSeparatorOfEitherKind) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"clip.mov", "clip.mov"},
      {"C:\\shoot\\A001_C002.MP4", "A001_C002.MP4"},
      {"/mnt/shoot/a.wav", "a.wav"},
      {"C:/shoot\\cam a/clip.mov", "clip.mov"},
      {"C:\\shoot/cam a\\clip.mov", "clip.mov"},
      {"C:\\shoot\\", ""},
      {"\\\\nas\\media\\x y.wav", "x y.wav"},
      {"C:clip.mov", "C:clip.mov"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(file_name_of(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace velmo
