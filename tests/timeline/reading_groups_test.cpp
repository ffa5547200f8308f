// Volume keys of clip paths and the reading groups they form.
#include "timeline/reading_groups.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(ReadingGroups, VolumeKeys) {
  const struct {
    const char* path;
    const char* key;
  } cases[] = {
      {"d:\\a.mov", "D"},
      {"D:/b.wav", "D"},
      {"c:x.mov", "C"},
      {"1:\\x", "1"},
      {"\xc3:\\x", "\xc3"},  // toupper leaves bytes above ASCII alone
      {"\\\\nas\\media\\day1\\a.mov", "\\\\nas\\media"},
      {"\\\\nas\\media\\sub\\b.mov", "\\\\nas\\media"},
      {"\\\\nas\\other\\c.mov", "\\\\nas\\other"},
      {"\\\\nas", "\\\\nas"},
      {"\\\\nas\\media", "\\\\nas\\media"},
      {"\\\\", "\\\\"},
      {"clip.mov", "?"},
      {"/mnt/x.mov", "?"},
      {"//nas/media/x.mov", "?"},
      {"x", "?"},
      {"", "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(volume_key(c.path), c.key) << c.path;
}

TEST(ReadingGroups, GroupsInByteOrderWithClipsInRequestOrder) {
  const std::vector<ClipInput> clips{{"0", "e:\\a", ""},    {"1", "C:\\b", ""}, {"2", "\\\\nas\\m\\c", ""},
                                     {"3", "c:\\d", ""},    {"4", "rel", ""},   {"5", "E:\\f", ""},
                                     {"6", "/abs/path", ""}};
  const ReadingGroups groups = group_by_volume(clips);
  const ReadingGroups expected{{"?", {4, 6}}, {"C", {1, 3}}, {"E", {0, 5}}, {"\\\\nas\\m", {2}}};
  EXPECT_EQ(groups, expected);
}

}  // namespace
}  // namespace velmo
