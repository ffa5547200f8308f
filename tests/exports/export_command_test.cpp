// `velmo export` as a process: its help, its failures as one ERROR line,
// and the files it names on standard output.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_process.h"

namespace velmo {
namespace {

using test::run_process;

// Binary mode keeps the line ends as given, and the temporary stream is closed before the path is
// returned, so the started process reads a complete file.
std::string write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

// Gives each test its own folder with a matching pair: a result with one synced clip and the
// request it belongs to. The clip has the same id, path and device in both, which lets the tests
// break the match on purpose.
class ExportCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() /
        ("velmo-export-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Leftovers of an interrupted run could make the check for a written file pass without any
    // export.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    result_ = write_text(folder_ / "result.json",
                         R"({"clips":[{"id":"a","path":"/s/a.wav","device":"Rec","start":0,"session":1,)"
                         R"("sessionStart":0,"duration":2,"status":"synced","score":20,"hasVideo":false,)"
                         R"("media":{"fps":0,"width":0,"height":0,"audioChannels":1,"audioRate":48000},)"
                         R"("envelope":[]}],"sessionCount":1,"syncedCount":1,"failedCount":0,"seconds":1})");
    request_ =
        write_text(folder_ / "request.json", R"({"clips":[{"id":"a","path":"/s/a.wav","device":"Rec"}]})");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
  std::string result_, request_;
};

TEST_F(ExportCommand, FailuresAreOneErrorLine) {
  const std::string other =
      write_text(folder_ / "other.json", R"({"clips":[{"id":"b","path":"/s/a.wav","device":"Rec"}]})");
  // One unknown name spoils the whole list even beside a valid one, and an empty --to is an
  // unknown format, not a request for the default. other.json differs only in the clip's id, and
  // the request given as the result has clips but lacks status and other fields.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, "ERROR RESULT is required (see velmo export --help)\r\n"},
      {{result_, request_, "--to", "xml,edl"},
       "ERROR unknown export format \"edl\" (the formats are xml, otio, mlt and kdenlive)\r\n"},
      {{result_, request_, "--to", ""},
       "ERROR unknown export format \"\" (the formats are xml, otio, mlt and kdenlive)\r\n"},
      {{(folder_ / "none.json").string(), request_},
       "ERROR Could not read " + (folder_ / "none.json").string() + "\r\n"},
      {{result_, other}, "ERROR clip 1 of the request is not clip a of the result\r\n"},
      {{request_, request_},
       "ERROR a clip entry of the result lacks id, path, device, status, session, start, "
       "duration, hasVideo or media\r\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{VELMO_BINARY, "export"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto r = run_process(argv);
    EXPECT_EQ(r.exitCode, 1) << c.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(ExportCommand, HelpAndTheFilesWritten) {
  const auto help = run_process({VELMO_BINARY, "export", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Usage: velmo export [OPTIONS] RESULT REQUEST"), std::string::npos) << help.out;

  const std::string out = (folder_ / "new folder").string();
  // mlt is named twice but reported once, in the order of first mention. The output folder doesn't
  // exist yet and has a space in its name, so export must create it.
  const auto r =
      run_process({VELMO_BINARY, "export", result_, request_, "--to", "mlt,xml,mlt", "--out", out});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, out + "/timeline.mlt\n" + out + "/timeline.xml\n");
  EXPECT_TRUE(std::filesystem::exists(folder_ / "new folder" / "timeline.xml"));

  // Without --out the files go next to the result.
  const auto beside = run_process({VELMO_BINARY, "export", result_, request_, "--to", "otio"});
  EXPECT_EQ(beside.out, folder_.string() + "/timeline.otio\n");
}

}  // namespace
}  // namespace velmo
