// remove_folder through the POSIX host: it deletes an install folder with
// everything in it and refuses any other folder, whatever it is handed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "setup/install_flow.h"

namespace velmo::setup {
namespace {

namespace fs = std::filesystem;

std::u16string flow_path(const fs::path& path) {
  const std::string text = path.string();
  return std::u16string(text.begin(), text.end());  // test paths are ASCII
}

class RemoveFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("velmo-remove-" + std::to_string(getpid()) + "-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    panel = root / "Adobe" / "CEP" / "extensions" / "com.quorrin.orvane";
    fs::create_directories(panel / "bin");
    std::ofstream(panel / "index.html") << "<html></html>";
    std::ofstream(panel / "bin" / "velmo.exe") << "engine";
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root, panel;
};

TEST_F(RemoveFolder, DeletesThePanelFolderWithItsContents) {
  EXPECT_TRUE(remove_folder(flow_path(root) + u"\\Adobe\\CEP\\extensions\\com.quorrin.orvane"));
  EXPECT_FALSE(fs::exists(panel));
  EXPECT_TRUE(fs::exists(root / "Adobe" / "CEP" / "extensions"));
  // Gone already counts as removed.
  EXPECT_TRUE(remove_folder(flow_path(root) + u"\\Adobe\\CEP\\extensions\\com.quorrin.orvane"));
}

TEST_F(RemoveFolder, RefusesEveryOtherFolder) {
  for (const std::u16string& folder :
       {flow_path(root), flow_path(panel / "bin"), flow_path(root / "Adobe"),
        std::u16string(u"Adobe\\CEP\\extensions\\com.quorrin.orvane"), std::u16string(u"")}) {
    EXPECT_FALSE(remove_folder(folder)) << std::string(folder.begin(), folder.end());
  }
  EXPECT_TRUE(fs::exists(panel / "bin" / "velmo.exe"));
}

TEST_F(RemoveFolder, NeverFollowsALinkBelowTheBase) {
  // root/base/Adobe is a link to root/Adobe: the delete would reach there.
  fs::create_directories(root / "base");
  fs::create_directory_symlink(root / "Adobe", root / "base" / "Adobe");
  EXPECT_FALSE(remove_folder(flow_path(root / "base") + u"\\Adobe\\CEP\\extensions\\com.quorrin.orvane"));
  EXPECT_TRUE(fs::exists(panel / "bin" / "velmo.exe"));
}

}  // namespace
}  // namespace velmo::setup
