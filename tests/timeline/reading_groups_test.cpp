// Volume keys of clip paths, the reading groups they form and how many
// threads read each group.
#include "timeline/reading_groups.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#ifndef _WIN32
#include <unistd.h>
#endif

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

// Storage as the tests describe it: "/ssd/..." and "/ram/..." on parallel
// devices 7 and 9, "/hdd/..." on spinning device 8, anything else unknown.
StorageFacts fake_storage(const std::string& path) {
  const struct {
    const char* prefix;
    std::uint64_t device;
    bool parallel;
  } devices[] = {{"/ssd/", 7, true}, {"/hdd/", 8, false}, {"/ram/", 9, true}};
  for (const auto& d : devices)
    if (path.rfind(d.prefix, 0) == 0) return {true, d.device, d.parallel};
  // Relative test names stand for files on a parallel disk: the text keys
  // (drive letters, shares) must win over what the probe says.
  return {false, 0, true};
}

std::vector<ClipInput> clips_at(const std::vector<std::string>& paths) {
  std::vector<ClipInput> clips;
  for (const std::string& p : paths) clips.push_back({p, p, ""});
  return clips;
}

TEST(ReadingGroups, GroupsInByteOrderWithClipsInRequestOrder) {
  const std::vector<ClipInput> clips = clips_at(
      {"e:\\a", "C:\\b", "\\\\nas\\m\\c", "c:\\d", "rel", "E:\\f", "/hdd/x", "/ssd/y", "/hdd/z", "/ssd/w"});
  const ReadingGroups groups = plan_reading(clips, 4, fake_storage);
  std::map<std::string, std::vector<std::uint64_t>> members;
  for (const auto& [key, group] : groups) members[key] = group.clips;
  const std::map<std::string, std::vector<std::uint64_t>> expected{
      {"?", {4}},          {"C", {1, 3}},        {"E", {0, 5}},
      {"\\\\nas\\m", {2}}, {"device:7", {7, 9}}, {"device:8", {6, 8}}};
  EXPECT_EQ(members, expected);
}

TEST(ReadingGroups, ReadersPerGroupFollowTheStorage) {
  const struct {
    const char* what;
    std::vector<std::string> paths;
    int workers;
    int readers;
  } cases[] = {
      {"parallel device, more clips than workers", {"/ssd/1", "/ssd/2", "/ssd/3", "/ssd/4", "/ssd/5"}, 4, 4},
      {"parallel device, fewer clips than workers", {"/ssd/1", "/ssd/2"}, 4, 2},
      {"parallel device, one worker", {"/ram/1", "/ram/2", "/ram/3"}, 1, 1},
      {"spinning device", {"/hdd/1", "/hdd/2", "/hdd/3"}, 4, 1},
      {"drive letter on parallel storage", {"D:\\1", "d:\\2", "D:/3"}, 2, 2},
      {"network share", {"\\\\nas\\m\\1", "\\\\nas\\m\\2"}, 4, 1},
  };
  for (const auto& c : cases) {
    const ReadingGroups groups = plan_reading(clips_at(c.paths), c.workers, fake_storage);
    ASSERT_EQ(groups.size(), 1u) << c.what;
    EXPECT_EQ(groups.begin()->second.readers, c.readers) << c.what;
  }
}

TEST(ReadingGroups, UnknownStorageIsReadOneClipAtATime) {
  const ReadingGroups groups = plan_reading(clips_at({"missing/a", "missing/b"}), 4,
                                            [](const std::string&) { return StorageFacts{}; });
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups.begin()->first, "?");
  EXPECT_EQ(groups.begin()->second.readers, 1);
}

#ifndef _WIN32
// The platform's probe on this machine: files side by side share a device,
// a memory file system reads in parallel.
TEST(ReadingGroups, PlatformProbe) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("velmo-probe-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string a = (folder / "a.bin").string(), b = (folder / "b.bin").string();
  std::ofstream(a) << 'a';
  std::ofstream(b) << 'b';
  const StorageFacts fa = probe_storage(a), fb = probe_storage(b);
  EXPECT_TRUE(fa.hasDeviceId);
  EXPECT_EQ(fa.deviceId, fb.deviceId);
  EXPECT_EQ(fa.parallel, fb.parallel);

  // A missing file is placed on its folder's device, so that it stays among
  // its neighbours; in a missing folder nothing is known.
  const StorageFacts missing = probe_storage((folder / "none.bin").string());
  EXPECT_TRUE(missing.hasDeviceId);
  EXPECT_EQ(missing.deviceId, fa.deviceId);
  EXPECT_EQ(missing.parallel, fa.parallel);
  const StorageFacts nowhere = probe_storage((folder / "no-such-folder" / "none.bin").string());
  fs::remove_all(folder);
  EXPECT_FALSE(nowhere.hasDeviceId);
  EXPECT_FALSE(nowhere.parallel);

  if (fs::is_directory("/dev/shm")) {
    const std::string inMemory = "/dev/shm/velmo-probe-" + std::to_string(::getpid());
    std::ofstream(inMemory) << 'x';
    const StorageFacts fm = probe_storage(inMemory);
    fs::remove(inMemory);
    EXPECT_TRUE(fm.parallel);
    EXPECT_NE(fm.deviceId, fa.deviceId);
  }
}
#endif

}  // namespace
}  // namespace velmo
