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
      {u"C:\\Users\\ana\" \"C:\\evil", false},
      {u"C:\\Users\\ana\nC:\\evil", false},
      {u"C:\\Users\\ana\t", false},
      {u"C:\\Users\\ana\x7F", false},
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

TEST(SetupPaths, FoldersBelowAppDataLeadToTheInstallFolder) {
  EXPECT_EQ(
      folders_below_app_data(u"C:\\A" + std::u16string(kInstallSuffix)),
      (std::vector<std::u16string>{u"C:\\A\\Adobe", u"C:\\A\\Adobe\\CEP", u"C:\\A\\Adobe\\CEP\\extensions",
                                   u"C:\\A\\Adobe\\CEP\\extensions\\com.quorrin.orvane"}));
  EXPECT_TRUE(folders_below_app_data(u"C:\\A\\Adobe").empty());
}

// What the child's C runtime makes of each line must be exactly the
// arguments given: no quote in a path can end it and start another argument.
TEST(SetupPaths, CommandLineKeepsEachArgumentWhole) {
  const struct {
    std::vector<std::u16string> arguments;
    std::u16string line;
  } cases[] = {
      {{u"C:\\Users\\ana maria\\bin\\velmo.exe", u"version"},
       u"\"C:\\Users\\ana maria\\bin\\velmo.exe\" \"version\""},
      {{u"a\" b", u"c"}, u"\"a\\\" b\" \"c\""},
      {{u"a\\\" b"}, u"\"a\\\\\\\" b\""},
      {{u"ends in \\"}, u"\"ends in \\\\\""},
      {{u"back\\slash\\\\inside"}, u"\"back\\slash\\\\inside\""},
      {{u""}, u"\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(command_line_of(c.arguments), c.line);
  EXPECT_EQ(engine_path(u"D:\\x"), u"D:\\x\\bin\\velmo.exe");
}

}  // namespace
}  // namespace velmo::setup
