// The whole sync as a process on small shoots of synthetic noise: reading
// threads per volume, the first reading failure, progress lines, the debug
// switch and the result line. Volume keys are tested through file names
// that hold a drive colon or share backslashes, which are plain relative
// names here.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "support/shoot_file_builder.h"
#include "support/run_process.h"

namespace velmo {
namespace {

using test::kShootRate;

struct Clip {
  std::string path;
  std::string device;
};

std::string request_for(const std::vector<Clip>& clips) {
  std::string text = R"({"clips":[)";
  for (std::size_t c = 0; c < clips.size(); ++c) {
    std::string path;
    for (char ch : clips[c].path) {
      if (ch == '\\') path += '\\';
      path += ch;
    }
    if (c != 0) text += ',';
    text += R"({"id":"clip)" + std::to_string(c) + R"(","path":")" + path + R"(","device":")" +
            clips[c].device + "\"}";
  }
  return text + "]}";
}

test::ProcessResult sync(const test::TempFiles& shoot, const std::vector<Clip>& clips, bool debug = false) {
  test::ProcessOptions options;
  options.workingDirectory = shoot.folder();
  if (debug)
    options.setEnv.push_back({"VELMO_DEBUG", ""});
  else
    options.unsetEnv.push_back("VELMO_DEBUG");
  return test::run_process({VELMO_BINARY, "sync", "--stdin"}, request_for(clips), options);
}

std::vector<std::string> lines_of(const std::string& err) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < err.size()) {
    const std::size_t end = err.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(err.substr(at));
      break;
    }
    lines.push_back(err.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::vector<std::string> lines_starting(const std::string& err, const std::string& prefix) {
  std::vector<std::string> picked;
  for (const std::string& line : lines_of(err))
    if (line.rfind(prefix, 0) == 0) picked.push_back(line);
  return picked;
}

TEST(SyncRun, ReadingProgressIsNumberedAcrossVolumes) {
  test::TempFiles shoot;
  const std::vector<Clip> clips{{"C:a1.wav", "cam1"},           {"E:b1.wav", "cam2"},
                                {"\\\\nas\\m\\c1.wav", "cam3"}, {"c:a2.wav", "cam1"},
                                {"e:b2.wav", "cam2"},           {"\\\\nas\\m\\sub\\c2.wav", "cam3"}};
  for (std::size_t c = 0; c < clips.size(); ++c)
    shoot.write(clips[c].path, test::mono_wave(test::noise(10 + c, kShootRate * 3)));
  const auto r = sync(shoot, clips);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  std::map<int, std::string> names;
  for (const std::string& line : lines_starting(r.err, "PROGRESS Reading audio ")) {
    int k = 0, n = 0;
    char name[64] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "PROGRESS Reading audio %d of %d: %63s", &k, &n, name), 3) << line;
    EXPECT_EQ(n, 6);
    EXPECT_TRUE(names.emplace(k, name).second) << "number " << k << " used twice";
  }
  std::vector<std::string> seen;
  for (const auto& [k, name] : names) {
    EXPECT_TRUE(k >= 1 && k <= 6) << k;
    seen.push_back(name);
  }
  std::sort(seen.begin(), seen.end());
  // A drive-relative name has no separator and is shown whole.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"C:a1.wav", "E:b1.wav", "c1.wav", "c2.wav", "c:a2.wav", "e:b2.wav"}));
  // Unrelated noise: every clip unsynced, all in one session.
  EXPECT_NE(r.out.find(R"("sessionCount":1,"syncedCount":0,"failedCount":6,"seconds":)"), std::string::npos)
      << r.out;
}

TEST(SyncRun, FirstReadingFailureEndsTheRunAfterEveryClipIsRead) {
  test::TempFiles shoot;
  const std::vector<Clip> clips{{"C:good1.wav", "a"},
                                {"C:missing1.wav", "b"},
                                {"D:good2.wav", "c"},
                                {"D:missing2.wav", "d"},
                                {"good3.wav", "e"}};
  for (const char* name : {"C:good1.wav", "D:good2.wav", "good3.wav"})
    shoot.write(name, test::mono_wave(test::noise(1, kShootRate * 3)));
  const auto r = sync(shoot, clips);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  const std::vector<std::string> lines = lines_of(r.err);
  ASSERT_FALSE(lines.empty());
  // Every clip is announced before the one ERROR line, which comes last and
  // names the earlier of the two missing files, whichever thread failed first.
  EXPECT_EQ(lines_starting(r.err, "PROGRESS Reading audio ").size(), 5u);
  EXPECT_EQ(lines_starting(r.err, "ERROR ").size(), 1u);
  EXPECT_EQ(lines.back().rfind("ERROR ", 0), 0u);
  EXPECT_NE(lines.back().find("missing1.wav"), std::string::npos) << lines.back();
  EXPECT_TRUE(lines_starting(r.err, "PROGRESS Building").empty());
}

TEST(SyncRun, OneClipNeedsNoCorrelation) {
  test::TempFiles shoot;
  shoot.write("only.wav", test::mono_wave(test::noise(3, kShootRate * 2)));
  const auto r = sync(shoot, {{"only.wav", "cam1"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "PROGRESS Reading audio 1 of 1: only.wav\r\nPROGRESS Building timeline\r\n");
  EXPECT_EQ(
      r.out.rfind(R"({"clips":[{"id":"clip0","path":"only.wav","device":"cam1","start":0,"session":1,)"
                  R"("sessionStart":0,"duration":2,"status":"unsynced","score":0,"hasVideo":false,)"
                  R"("media":{"fps":0,"width":0,"height":0,"audioChannels":1,"audioRate":8000},"envelope":[)",
                  0),
      0u)
      << r.out;
  EXPECT_EQ(r.out.back(), '\n');
}

TEST(SyncRun, MatchingProgressRunsOnAcrossBatches) {
  // Six devices, clips of 3 to 8 s: 15 pairs over several transform sizes.
  test::TempFiles shoot;
  std::vector<Clip> clips;
  for (int c = 0; c < 6; ++c) {
    clips.push_back({"clip" + std::to_string(c) + ".wav", "dev" + std::to_string(c)});
    shoot.write(clips.back().path, test::mono_wave(test::noise(20 + c, kShootRate * (3 + c))));
  }
  const auto r = sync(shoot, clips);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(lines_starting(r.err, "PROGRESS Matching "),
            (std::vector<std::string>{"PROGRESS Matching 1 of 15", "PROGRESS Matching 11 of 15"}));
  EXPECT_EQ(lines_of(r.err).back(), "PROGRESS Building timeline");
}

TEST(SyncRun, DebugLogOnlyWithTheSwitch) {
  // Three devices recording one room: two joins, logged only with VELMO_DEBUG
  // present, even when it is empty.
  test::TempFiles shoot;
  const std::vector<std::int16_t> room = test::noise(7, kShootRate * 20);
  shoot.write("rec.wav", test::mono_wave(test::cut(room, 0, kShootRate * 20)));
  shoot.write("cam1.wav", test::mono_wave(test::cut(room, kShootRate * 3, kShootRate * 6)));
  shoot.write("cam2.wav", test::mono_wave(test::cut(room, kShootRate * 11, kShootRate * 5)));
  const std::vector<Clip> clips{{"rec.wav", "rec"}, {"cam1.wav", "cam1"}, {"cam2.wav", "cam2"}};

  const auto quiet = sync(shoot, clips, false);
  const auto logged = sync(shoot, clips, true);
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  ASSERT_EQ(logged.exitCode, 0) << logged.err;
  for (const auto* r : {&quiet, &logged}) {
    EXPECT_NE(r->out.find(R"("sessionCount":1,"syncedCount":3,"failedCount":0)"), std::string::npos)
        << r->out;
    const std::string cam2 = R"("id":"clip2","path":"cam2.wav","device":"cam2","start":)";
    const std::size_t at = r->out.find(cam2);
    ASSERT_NE(at, std::string::npos) << r->out;
    EXPECT_NEAR(std::strtod(r->out.c_str() + at + cam2.size(), nullptr), 11.0, 0.001);
  }
  EXPECT_TRUE(lines_starting(quiet.err, "join: ").empty()) << quiet.err;
  const auto joins = lines_starting(logged.err, "join: ");
  ASSERT_EQ(joins.size(), 2u) << logged.err;
  for (const std::string& line : joins) EXPECT_EQ(line.rfind("join: clip0 <-> clip", 0), 0u) << line;
  // The debug lines come after the timeline is started, on the main thread.
  EXPECT_EQ(lines_of(logged.err).back().rfind("join: ", 0), 0u);
}

// A recorder's file and a copy of it on a camera's card: every pair with the
// third clip scores the same for both, and the joins take the tie in clip
// order, so that runs give one document and one log whichever pair worker
// finished first.
TEST(SyncRun, IdenticalFilesOnTwoDevicesGiveTheSameRunEveryTime) {
  test::TempFiles shoot;
  const std::vector<std::int16_t> room = test::noise(9, kShootRate * 20);
  const test::Bytes take = test::mono_wave(test::cut(room, 0, kShootRate * 20));
  shoot.write("rec.wav", take);
  shoot.write("copy.wav", take);
  shoot.write("cam.wav", test::mono_wave(test::cut(room, kShootRate * 4, kShootRate * 6)));
  const std::vector<Clip> clips{{"rec.wav", "rec"}, {"copy.wav", "cam1"}, {"cam.wav", "cam2"}};

  const auto first = sync(shoot, clips, true);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const auto joins = lines_starting(first.err, "join: ");
  ASSERT_EQ(joins.size(), 2u) << first.err;
  EXPECT_EQ(joins[0].rfind("join: clip0 <-> clip1 ", 0), 0u) << joins[0];
  EXPECT_EQ(joins[1].rfind("join: clip0 <-> clip2 ", 0), 0u) << joins[1];
  const auto without_time = [](const std::string& document) {
    return document.substr(0, document.rfind(",\"seconds\""));
  };
  for (int run = 0; run < 4; ++run) {
    const auto again = sync(shoot, clips, true);
    EXPECT_EQ(without_time(again.out), without_time(first.out));
    EXPECT_EQ(lines_starting(again.err, "join: "), joins) << again.err;
    EXPECT_EQ(lines_starting(again.err, "skip "), lines_starting(first.err, "skip ")) << again.err;
  }
}

}  // namespace
}  // namespace velmo
