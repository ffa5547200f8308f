// The installer's path rules: where it thinks it was started from, which
// folders it will ever delete, and the probe's command line.
#include <gtest/gtest.h>

#include "setup/setup_paths.h"

namespace velmo::setup {
namespace {

TEST(SetupPaths, SetupFolderIsCutAtTheLastSlashOfEitherKind) {
  const struct {
    std::u16string ownPath, folder;
  } cases[] = {
      {u"C:\\Users\\ana\\Downloads\\Orvane\\Orvane Setup.exe", u"C:\\Users\\ana\\Downloads\\Orvane"},
      {u"C:/Users/ana/Downloads/Orvane/Orvane Setup.exe", u"C:/Users/ana/Downloads/Orvane"},
      {u"C:\\Users\\ana/Orvane\\Orvane Setup.exe", u"C:\\Users\\ana/Orvane"},
      {u"C:\\Users/ana\\Orvane/Orvane Setup.exe", u"C:\\Users/ana\\Orvane"},
      {u"\\\\server\\share\\Orvane Setup.exe", u"\\\\server\\share"},
      {u"Orvane Setup.exe", u"Orvane Setup.exe"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(setup_folder_of(c.ownPath), c.folder);
}

TEST(SetupPaths, OnlyAbsoluteWildcardFreePanelFoldersMayBeDeleted) {
  const struct {
    std::u16string appData;
    bool accepted;
  } cases[] = {
      {u"C:\\Users\\ana\\AppData\\Roaming", true},
      {u"c:/Users/ana/AppData/Roaming", true},
      {u"C:", true},  // "C:" + "\Adobe..." is a full path on drive C
      {u"\\\\server\\profiles\\ana", true},
      {u"/home/ana/.wine/AppData", true},
      {u"AppData\\Roaming", false},
      {u"..", false},
      {u"C:AppData", false},
      {u"C:\\Users\\*", false},
      {u"C:\\Users\\an?", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_install_folder(install_folder_of(c.appData)), c.accepted)
        << std::string(c.appData.begin(), c.appData.end());
  }
  EXPECT_FALSE(is_install_folder(u""));
  EXPECT_FALSE(is_install_folder(kInstallSuffix));
  EXPECT_FALSE(is_install_folder(u"C:\\Users\\ana\\AppData\\Roaming"));
  EXPECT_FALSE(is_install_folder(u"C:\\Adobe\\CEP\\extensions\\com.quorrin.orvane\\bin"));
}

TEST(SetupPaths, ProbeQuotesTheEnginePath) {
  EXPECT_EQ(probe_command_line(u"C:\\Users\\ana maria\\AppData\\Roaming\\Adobe\\CEP\\extensions\\com.quorrin.orvane"),
            u"\"C:\\Users\\ana maria\\AppData\\Roaming\\Adobe\\CEP\\extensions\\com.quorrin.orvane"
            u"\\bin\\velmo.exe\" version");
}

}  // namespace
}  // namespace velmo::setup
