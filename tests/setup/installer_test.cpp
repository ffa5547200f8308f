// The installer as a process, through its POSIX host: every message box of
// the conversation (text, icon, buttons), the exit codes, what ends up in the
// install folder and the registry, and the engine probe.
//
// Each test gets its own machine in a temporary folder: an AppData folder, a
// config folder holding the registry file, and a release folder with a copy
// of the installer next to its "files" payload. The engine in the payload is
// a small shell script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The boxes, as the scripted host writes them: icon|buttons|text|answer.
const std::string kHint = "Please quit Premiere Pro, then run Setup again.";
// Unlike the two questions below, this text already ends in an answer: a box with only an OK
// button reports "ok" once the script has run out of answers.
const std::string kNoAppData = "error|ok|Could not find this user's AppData folder.|ok";
// The refusal box closed with whatever answer the script held for the
// question the installer would otherwise have asked.
std::string no_app_data_closed_with(const std::string& answer) {
  // Keeps everything up to and including the last bar and puts the new answer behind it:
  // "...folder.|ok" with "yes" becomes "...folder.|yes".
  return kNoAppData.substr(0, kNoAppData.rfind('|') + 1) + answer;
}
// Ends in a bar, so that each test appends the answer it expects. The line breaks are written as a
// backslash and an n, because one box takes one line of output and lines() splits at real line
// breaks.
const std::string kQuestion =
    "information|okCancel|Install Orvane for Adobe Premiere Pro?\\n\\nSyncs your cameras and audio "
    "recorders by sound, makes multicam sequences and an automatic cut that follows whoever is "
    "talking.\\n\\nQuit Premiere Pro before you continue.|";
const std::string kAlreadyInstalled =
    "question|yesNoCancel|Orvane is already installed.\\n\\nYes  -  update / reinstall it\\nNo  -  "
    "remove it from this PC\\nCancel  -  do nothing|";
const std::string kRemoved = "information|ok|Orvane was removed.|ok";
// kHint has to stay above this line: globals of one file are initialised from top to bottom, and
// joining it earlier would read a string that is not built yet.
const std::string kNotRemoved = "warning|ok|Some files could not be removed.\\n\\n" + kHint + "|ok";
const std::string kPayloadMissing =
    "error|ok|Some files are missing next to Setup.\\n\\nRight-click the zip, choose \"Extract "
    "All\", then open the extracted folder and run Orvane Setup from there.|ok";
const std::string kNotReplaced = "error|ok|The old Orvane files could not be replaced.\\n\\n" + kHint + "|ok";
const std::string kCopyFailed = "error|ok|Copying the files did not finish. Run Setup again.|ok";
const std::string kInstalled =
    "information|ok|Orvane is installed.\\n\\nOpen Premiere Pro, then:\\nWindow  >  Extensions  >  "
    "Orvane|ok";
// VELMO_SUPPORT_CONTACT must be a string literal, since it is joined with its neighbours at
// compile time.
const std::string kEngineFailed =
    "warning|ok|The files were copied, but the Orvane engine did not start on this PC.\\n\\nIf this "
    "is a Windows \"N\" edition, install the Media Feature Pack from Microsoft first (Premiere Pro "
    "needs it too).\\n\\nPlease take a photo of this message and send it to " VELMO_SUPPORT_CONTACT ".|ok";

// Passes only when started as the probe: with "version", in the install folder.
const char kGoodEngine[] = "#!/bin/sh\n[ \"$1\" = version ] && [ -f index.html ] && exit 0\nexit 3\n";

// What lies next to the installer. unreadableFile is a complete payload plus one entry that cannot
// be copied, so it gets past the check for missing files and fails during the copy.
enum class Payload { complete, withoutEngine, withoutIndex, absent, unreadableFile };
// How the engine in the payload behaves when probed. Everything but passes must end in the same
// warning box, after the files were copied.
enum class Engine { passes, exitsNonZero, hangs, notExecutable };
// What the panel folder holds beforehand. Only index.html makes it count as installed;
// folderWithoutMarker has old.js alone and must lead to the question of a fresh install.
enum class Existing { none, installed, folderWithoutMarker };
// The state of the panel folder after the run, told apart by old.js from the existing copy and
// js/main.js from the payload.
enum class After { absent, untouched, freshCopy, partial };

// One conversation: the machine before it, the scripted answers, and the result expected.
struct Row {
  const char* name;
  Payload payload;
  Engine engine;
  Existing existing;
  // May be shorter than boxes. Once the answers run out, a box counts as closed: an OK box then
  // reports "ok" and the install question "cancel".
  std::vector<std::string> answers;
  std::vector<std::string> boxes;
  int exitCode;
  After after;
  // Stays true when the engine probe fails, because the files are in place by then; false for a
  // removal, a refusal or a failed copy.
  bool registryWritten;
};

// Builds the machine in SetUp, fills it through the make_ methods and starts the installer with
// run(). The tests then read the boxes from its output, and the panel folder and registry file
// from disk.
class Installer : public ::testing::Test {
 protected:
  // Also called by hand from tests that need a new machine for each case, so it must work
  // repeatedly within one test.
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folders.
    root = fs::temp_directory_path() /
           ("velmo-setup-" + std::to_string(getpid()) + "-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    appData = root / "AppData" / "Roaming";
    config = root / "config";
    release = root / "Orvane Setup";
    // Only the path is set here. The folder must not exist yet, or a fresh install could not be
    // told from an existing copy.
    panel = appData / "Adobe" / "CEP" / "extensions" / "com.quorrin.orvane";
    fs::create_directories(appData);
    fs::create_directories(release);
    // The installer is copied because its payload has to lie in a "files" folder beside it, and
    // each test needs a payload of its own.
    fs::copy_file(ORVANE_SETUP_BINARY, release / "Orvane Setup");
  }

  void TearDown() override {
    // Must come before the delete: a file that still has the immutable flag would make remove_all
    // throw.
    unlock();
    fs::remove_all(root);
  }

  // Creates the missing parent folders and replaces a file that is already there.
  void write(const fs::path& file, const std::string& text, bool executable = false) {
    fs::create_directories(file.parent_path());
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // permissions change or a process reads it.
    std::ofstream(file, std::ios::binary) << text;
    if (executable) fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
  }

  // Builds the payload step by step and returns early at the part the case leaves out:
  // withoutEngine still has index.html and js/main.js, withoutIndex has everything else.
  void make_payload(Payload payload, Engine engine) {
    const fs::path source = release / "files" / "panel";
    if (payload == Payload::absent) return;
    if (payload != Payload::withoutIndex) write(source / "index.html", "<html>panel</html>");
    write(source / "js" / "main.js", "start();");
    if (payload == Payload::withoutEngine) return;
    // With exec, sleep takes the place of the shell, so stopping the probed process leaves no
    // sleeping child behind.
    const std::string script = engine == Engine::exitsNonZero ? "#!/bin/sh\nexit 2\n"
                               : engine == Engine::hangs      ? "#!/bin/sh\nexec sleep 60\n"
                                                              : kGoodEngine;
    // notExecutable gets the good script without the execute bit, so the failure can only come
    // from starting it.
    write(source / "bin" / "velmo.exe", script, engine != Engine::notExecutable);
    // A link to nothing is listed with the folder but cannot be read. Unlike a file without read
    // permission, it also fails for root.
    if (payload == Payload::unreadableFile) fs::create_symlink(root / "nowhere", source / "broken link");
  }

  // old.js is written for both kinds of existing copy. The payload has no such file, so its
  // presence later shows that the old copy was not removed.
  void make_existing(Existing existing) {
    if (existing == Existing::none) return;
    if (existing == Existing::installed) write(panel / "index.html", "<html>old panel</html>");
    write(panel / "old.js", "old();");
  }

  // Makes a file of the existing copy undeletable, even for root. Returns
  // false when the file system offers no such flag.
  bool lock() {
    // Set before the command runs, so that unlock() also clears up after an attempt that failed.
    lockedFile = panel / "old.js";
    return std::system(("chattr +i '" + lockedFile.string() + "' 2>/dev/null").c_str()) == 0;
  }

  void unlock() {
    // Does nothing unless lock() was called, so TearDown can call it for every test.
    if (!lockedFile.empty()) std::system(("chattr -i '" + lockedFile.string() + "' 2>/dev/null").c_str());
    lockedFile.clear();
  }

  // Runs the installer to its end with one scripted answer per line. The entries in env are added
  // after the defaults, so a test's own APPDATA follows the usual one.
  test::ProcessResult run(const std::vector<std::string>& answers,
                          std::vector<std::pair<std::string, std::string>> env = {},
                          std::vector<std::string> unset = {}) {
    std::string script;
    for (const std::string& a : answers) script += a + "\n";
    // Written even without answers: the empty script stands for a user who closes every box.
    write(root / "answers", script);
    test::ProcessOptions options;
    options.setEnv = {{"VELMO_SETUP_ANSWERS", (root / "answers").string()},
                      {"APPDATA", appData.string()},
                      {"XDG_CONFIG_HOME", config.string()}};
    for (auto& e : env) options.setEnv.push_back(e);
    options.unsetEnv = unset;
    return test::run_process({(release / "Orvane Setup").string()}, "", options);
  }

  // A line break at the end adds no empty line, and empty output gives an empty list, so the
  // result compares directly with the expected boxes.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  // A registry file that does not exist reads as an empty string, which tests use to check that
  // nothing was written.
  std::string registry() {
    std::ifstream in(config / "orvane-setup" / "registry");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // lockedFile is empty while no file is locked.
  fs::path root, appData, config, release, panel, lockedFile;
};

TEST_F(Installer, EveryPathOfTheConversation) {
  const Row rows[] = {
      {"fresh install",
       Payload::complete,
       Engine::passes,
       Existing::none,
       {"ok"},
       {kQuestion + "ok", kInstalled},
       0,
       After::freshCopy,
       true},
      {"fresh install declined",
       Payload::complete,
       Engine::passes,
       Existing::none,
       {"cancel"},
       {kQuestion + "cancel"},
       0,
       After::absent,
       false},
      {"question closed",
       Payload::complete,
       Engine::passes,
       Existing::none,
       {},
       {kQuestion + "cancel"},
       0,
       After::absent,
       false},
      {"folder without index.html is not installed",
       Payload::complete,
       Engine::passes,
       Existing::folderWithoutMarker,
       {"ok"},
       {kQuestion + "ok", kInstalled},
       0,
       After::freshCopy,
       true},
      {"installed, cancel",
       Payload::complete,
       Engine::passes,
       Existing::installed,
       {"cancel"},
       {kAlreadyInstalled + "cancel"},
       0,
       After::untouched,
       false},
      {"installed, yes reinstalls over the old copy",
       Payload::complete,
       Engine::passes,
       Existing::installed,
       {"yes"},
       {kAlreadyInstalled + "yes", kInstalled},
       0,
       After::freshCopy,
       true},
      {"installed, no removes",
       Payload::complete,
       Engine::passes,
       Existing::installed,
       {"no"},
       {kAlreadyInstalled + "no", kRemoved},
       0,
       After::absent,
       false},
      {"installed, no, without a payload",
       Payload::absent,
       Engine::passes,
       Existing::installed,
       {"no"},
       {kAlreadyInstalled + "no", kRemoved},
       0,
       After::absent,
       false},
      {"payload absent",
       Payload::absent,
       Engine::passes,
       Existing::folderWithoutMarker,
       {"ok"},
       {kQuestion + "ok", kPayloadMissing},
       1,
       After::untouched,
       false},
      {"payload without engine",
       Payload::withoutEngine,
       Engine::passes,
       Existing::none,
       {"ok"},
       {kQuestion + "ok", kPayloadMissing},
       1,
       After::absent,
       false},
      {"payload without index.html",
       Payload::withoutIndex,
       Engine::passes,
       Existing::installed,
       {"yes"},
       {kAlreadyInstalled + "yes", kPayloadMissing},
       1,
       After::untouched,
       false},
      {"copy fails",
       Payload::unreadableFile,
       Engine::passes,
       Existing::none,
       {"ok"},
       {kQuestion + "ok", kCopyFailed},
       1,
       After::partial,
       false},
      {"engine exits non-zero",
       Payload::complete,
       Engine::exitsNonZero,
       Existing::none,
       {"ok"},
       {kQuestion + "ok", kEngineFailed},
       1,
       After::freshCopy,
       true},
      {"engine hangs and is stopped",
       Payload::complete,
       Engine::hangs,
       Existing::none,
       {"ok"},
       {kQuestion + "ok", kEngineFailed},
       1,
       After::freshCopy,
       true},
      {"engine cannot start",
       Payload::complete,
       Engine::notExecutable,
       Existing::none,
       {"ok"},
       {kQuestion + "ok", kEngineFailed},
       1,
       After::freshCopy,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Gives every row a new machine. The framework has already run SetUp once before the first row
    // and runs TearDown after the last.
    TearDown();
    SetUp();
    make_payload(row.payload, row.engine);
    make_existing(row.existing);
    // The hanging engine sleeps for 60 seconds; the limit of 300 ms lets the row finish quickly.
    const auto r = row.engine == Engine::hangs ? run(row.answers, {{"VELMO_SETUP_PROBE_TIMEOUT_MS", "300"}})
                                               : run(row.answers);
    EXPECT_EQ(r.exitCode, row.exitCode);
    // Compares the whole list, so an extra, missing or reordered box fails as well.
    EXPECT_EQ(lines(r.out), row.boxes);
    EXPECT_EQ(r.err, "");

    switch (row.after) {
      case After::absent:
        EXPECT_FALSE(fs::exists(panel));
        break;
      case After::untouched:
        // The old file is still there and nothing of the payload has arrived beside it.
        EXPECT_TRUE(fs::exists(panel / "old.js"));
        EXPECT_FALSE(fs::exists(panel / "js"));
        break;
      case After::freshCopy:
        // The old file must be gone: a reinstall replaces the folder and does not merge into it.
        EXPECT_FALSE(fs::exists(panel / "old.js"));
        EXPECT_TRUE(fs::exists(panel / "index.html"));
        EXPECT_TRUE(fs::exists(panel / "js" / "main.js"));
        EXPECT_TRUE(fs::exists(panel / "bin" / "velmo.exe"));
        break;
      // How much was copied before the failure is left open. The row still checks the boxes, the
      // exit code and the registry.
      case After::partial:
        break;
    }
    const std::string reg = registry();
    // Six keys, CSXS.9 to CSXS.14, each with a line of key, name and value separated by tabs.
    for (int version = 9; version <= 14; ++version) {
      const std::string entry =
          "HKEY_CURRENT_USER\\Software\\Adobe\\CSXS." + std::to_string(version) + "\tPlayerDebugMode\t1\n";
      // Checks both directions: each entry is present after an install and absent otherwise.
      EXPECT_EQ(reg.find(entry) != std::string::npos, row.registryWritten) << entry;
    }
  }
}

// A file the host holds open cannot be deleted; root ignores permission
// bits, so the immutable flag stands in for the open file.
TEST_F(Installer, UndeletableFileInTheOldCopy) {
  // The same locked file ends differently: a removal that leaves files behind warns and exits with
  // 0, while a reinstall that cannot clear the folder is an error and exits with 1.
  const struct {
    const char* answer;
    std::string box;
    int exitCode;
  } cases[] = {
      {"no", kNotRemoved, 0},
      {"yes", kNotReplaced, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    TearDown();
    SetUp();
    make_payload(Payload::complete, Engine::passes);
    make_existing(Existing::installed);
    // Skipping returns from the test, and TearDown still cleans up.
    if (!lock()) GTEST_SKIP() << "this file system has no immutable-file flag";
    const auto r = run({c.answer});
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{kAlreadyInstalled + c.answer, c.box}));
    EXPECT_TRUE(fs::exists(panel / "old.js"));
    // The reinstall must stop at the failed delete, before it copies or registers anything.
    EXPECT_FALSE(fs::exists(panel / "js"));
    EXPECT_EQ(registry(), "");
  }
}

TEST_F(Installer, AppDataMustBeSetAbsoluteAndFitTheBuffer) {
  // Two names of 200 characters, because common file systems allow 255 bytes per name. They add
  // 403 characters with the slashes, so the AppData path itself may have at most 116, or the fill
  // lengths below would wrap around.
  const std::string deep = appData.string() + "/" + std::string(200, 'a') + "/" + std::string(200, 'b') + "/";
  // 2 bytes but one UTF-16 unit each: the buffer limit counts units.
  std::string accented = appData.string() + "/";
  // Every hundredth step adds a slash, so a name has 99 letters or 198 bytes. The path ends up
  // longer than 519 bytes but shorter than 519 units, so a limit that counted bytes would refuse
  // it.
  for (int i = 0; accented.size() < 800; ++i) accented += i % 100 == 99 ? "/" : "\xc3\xa9";
  const struct {
    const char* name;
    bool unset;
    std::string value;
    bool accepted;
  } cases[] = {
      {"unset", true, "", false},
      {"empty", false, "", false},
      {"519 units", false, deep + std::string(519 - deep.size(), 'c'), true},
      {"520 units", false, deep + std::string(520 - deep.size(), 'c'), false},
      {"far too long", false, std::string(5000, '/'), false},
      {"519 units in more bytes", false, accented, true},
      {"relative", false, "AppData/Roaming", false},
      {"wildcard", false, appData.string() + "/*", false},
      {"double quote", false, appData.string() + "/a\"b", false},
      {"control character", false, appData.string() + "/a\nb", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_payload(Payload::complete, Engine::passes);
    // run() still sets its default APPDATA in the unset case, so the case needs the unset to win.
    const auto r = c.unset ? run({}, {}, {"APPDATA"}) : run({}, {{"APPDATA", c.value}});
    EXPECT_EQ(r.exitCode, c.accepted ? 0 : 1);
    // No answers are scripted, so an accepted path gets as far as the question and is then
    // cancelled, which leaves the machine unchanged for the next case.
    EXPECT_EQ(lines(r.out), std::vector<std::string>{c.accepted ? kQuestion + "cancel" : kNoAppData});
  }
  // Neither a refused nor a cancelled run may create the config folder.
  EXPECT_FALSE(fs::exists(config));
}

// With a quote in APPDATA the probe's command line, split again, once named
// a program of the attacker's choosing: a fresh install ran `evil` instead
// of the engine, and it deleted a folder outside the install folder.
TEST_F(Installer, AppDataWithAQuoteRunsNothingAndTouchesNothing) {
  // Lies outside both AppData and the config folder, where no run has any business.
  const fs::path victim = root / "victim";
  write(victim / "keep.txt", "precious");
  write(root / "evil", "#!/bin/sh\nrm -rf '" + victim.string() + "'\nexit 0\n", true);
  // Set between quotes, this value would read as two arguments, the first of them the evil script.
  const std::string smuggling = (root / "evil").string() + "\" \"" + appData.string();
  make_payload(Payload::complete, Engine::passes);
  // The refusal comes before any question, so its box takes up the scripted answer, whichever it
  // is.
  for (const std::string answer : {"ok", "yes", "no"}) {
    const auto r = run({answer}, {{"APPDATA", smuggling}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(lines(r.out), std::vector<std::string>{no_app_data_closed_with(answer)});
  }
  EXPECT_TRUE(fs::exists(victim / "keep.txt"));
  // Nothing was made anywhere under the odd AppData path either.
  for (const fs::directory_entry& entry : fs::directory_iterator(root))
    EXPECT_EQ(entry.path().filename().string().find('"'), std::string::npos) << entry.path();
  EXPECT_FALSE(fs::exists(config));
}

// A link on the way from AppData to the panel folder points the delete and
// the copy elsewhere: the installer refuses before it touches anything.
TEST_F(Installer, LinkBelowAppDataIsRefusedBeforeAnyDelete) {
  // Each level in turn is the link, from the first folder below AppData down to the panel folder
  // itself.
  const fs::path components[] = {"Adobe", "Adobe/CEP", "Adobe/CEP/extensions",
                                 "Adobe/CEP/extensions/com.quorrin.orvane"};
  for (const fs::path& component : components) {
    SCOPED_TRACE(component.string());
    TearDown();
    SetUp();
    make_payload(Payload::complete, Engine::passes);
    // The real folders live elsewhere; the component is a link to them.
    const fs::path elsewhere = root / "elsewhere";
    // The same relative path on both sides keeps the full panel path valid: with "Adobe/CEP",
    // AppData/Adobe is a real folder and CEP in it leads to elsewhere/Adobe/CEP, which holds the
    // rest.
    const fs::path target = elsewhere / component;
    // With index.html the linked folder looks installed, so "no" and "yes" would delete it if the
    // link were followed.
    write(elsewhere / "Adobe/CEP/extensions/com.quorrin.orvane/index.html", "<html>someone else's</html>");
    write(elsewhere / "Adobe/CEP/extensions/com.quorrin.orvane/data.bin", "keep");
    // Makes only the folders above the link; the link cannot be created where a folder already
    // stands.
    fs::create_directories((appData / component).parent_path());
    fs::create_directory_symlink(target, appData / component);
    for (const std::string answer : {"ok", "yes", "no"}) {
      const auto r = run({answer});
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(lines(r.out), std::vector<std::string>{no_app_data_closed_with(answer)});
    }
    EXPECT_TRUE(fs::exists(elsewhere / "Adobe/CEP/extensions/com.quorrin.orvane/data.bin"));
    // data.bin above shows that nothing was deleted, and the lack of js that nothing was copied.
    EXPECT_FALSE(fs::exists(elsewhere / "Adobe/CEP/extensions/com.quorrin.orvane/js"));
  }
}

TEST_F(Installer, RegistryFileKeepsOtherValuesAndRewritesItsOwn) {
  // One value under a foreign key, which must survive, and one of the installer's own with an old
  // value, which must change from 0 to 1.
  write(config / "orvane-setup" / "registry",
        "HKEY_CURRENT_USER\\Software\\Other\tName\tkept\n"
        "HKEY_CURRENT_USER\\Software\\Adobe\\CSXS.11\tPlayerDebugMode\t0\n");
  make_payload(Payload::complete, Engine::passes);
  // Ends the test on failure, since the checks below need the file of a finished install.
  ASSERT_EQ(run({"ok"}).exitCode, 0);
  const std::string reg = registry();
  EXPECT_NE(reg.find("HKEY_CURRENT_USER\\Software\\Other\tName\tkept\n"), std::string::npos);
  EXPECT_EQ(reg.find("CSXS.11\tPlayerDebugMode\t0"), std::string::npos);
  // The foreign line plus six of the installer's own: CSXS.11 was replaced, not added a second
  // time.
  EXPECT_EQ(lines(reg).size(), 7u);
}

}  // namespace
}  // namespace velmo
