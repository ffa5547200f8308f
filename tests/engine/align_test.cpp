// The pieces of `velmo align` below the process: which files become clips
// and of which device, the written request read back, the reasons and the
// exit code drawn from a run, and timecode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/align_inputs.h"
#include "engine/align_outcome.h"
#include "engine/align_request.h"
#include "engine/align_table.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

class Tree {
 public:
  Tree()
      : root_(
            fs::path(::testing::TempDir()) /
            ("velmo_align_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))) {
    fs::remove_all(root_);
  }
  ~Tree() { fs::remove_all(root_); }
  std::string add(const std::string& relative) {
    const fs::path file = root_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    return file.string();
  }
  std::string path(const std::string& relative = "") const { return (root_ / relative).string(); }

 private:
  fs::path root_;
};

TEST(AlignInputs, MediaFilesWithTheirDevices) {
  Tree t;
  for (const char* f :
       {"shoot/CamA/DCIM/100/A001.MOV", "shoot/CamA/A000.mp4", "shoot/Zoom/ZOOM0001.WAV", "shoot/loose.m4a",
        "shoot/CamA/A001.THM", "shoot/CamA/A001.XML", "shoot/Stills/IMG_1.JPG", "shoot/CamA/.A002.MOV",
        "shoot/.Trashes/A003.MOV", "shoot/CamA/Proxy/A001.MOV", "shoot/noext", "other/B001.MXF"})
    t.add(f);
  const AlignInputs byFolder =
      gather_inputs({t.path("shoot") + "/", t.path("other/B001.MXF"), t.path("gone.wav")}, DeviceBy::folder);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"CamA/A000.mp4", "CamA"},     {"CamA/DCIM/100/A001.MOV", "CamA"},
      {"Zoom/ZOOM0001.WAV", "Zoom"}, {"loose.m4a", "shoot"},
      {"B001.MXF", "other"},         {"gone.wav", fs::path(t.path("x")).parent_path().filename().string()}};
  ASSERT_EQ(byFolder.clips.size(), want.size());
  for (std::size_t c = 0; c < want.size(); ++c) {
    EXPECT_EQ(byFolder.clips[c].id, want[c].first);
    EXPECT_EQ(byFolder.clips[c].device, want[c].second) << want[c].first;
    EXPECT_TRUE(fs::path(byFolder.clips[c].path).is_absolute());
  }
  // THM, XML, JPG, the hidden file and the one without an extension; the
  // hidden and proxy folders are not searched.
  EXPECT_EQ(byFolder.skippedFiles, 5u);
  EXPECT_TRUE(byFolder.warnings.empty());

  const AlignInputs byFile = gather_inputs({t.path("shoot"), t.path("shoot/Zoom")}, DeviceBy::file);
  ASSERT_EQ(byFile.clips.size(), 4u);
  for (const ClipInput& c : byFile.clips) EXPECT_EQ(c.device, c.id);
  ASSERT_EQ(byFile.warnings.size(), 1u);
  EXPECT_NE(byFile.warnings[0].find("ZOOM0001.WAV was named twice"), std::string::npos) << byFile.warnings[0];
}

TEST(AlignInputs, CopiesAreFoundByTheirBytes) {
  Tree t;
  const std::string a = t.add("a/one.wav"), b = t.add("b/one.wav");
  std::ofstream(t.path("c/two.wav")) << "y";  // same size, other bytes: no copy
  t.add("c/three.wav");
  std::ofstream(t.path("c/three.wav")) << "y";
  const AlignInputs inputs = gather_inputs({t.path()}, DeviceBy::folder);
  const std::vector<std::string> warnings = duplicate_file_warnings(inputs.clips);
  ASSERT_EQ(warnings.size(), 1u) << inputs.clips.size();
  EXPECT_EQ(warnings[0].rfind("b/one.wav is a copy of a/one.wav", 0), 0u) << warnings[0];
}

TEST(AlignRequest, WrittenTextIsTheRequestTheRunTakes) {
  const std::vector<ClipInput> clips{{"Cam \"A\"/A001.MOV", "C:\\shoot\\Cam \"A\"\\A001.MOV", "Cam \"A\""},
                                     {"Zoom/caf\xC3\xA9.wav", "/shoot/Zoom/caf\xC3\xA9.wav", "Zoom"}};
  const std::string text = align_request_text(clips, 12.5, true);
  EXPECT_NE(text.find("\"options\":{\"minScore\":12.5,\"refine\":true}"), std::string::npos) << text;
  const SyncRequest request = align_request_from(text);
  ASSERT_EQ(request.clips.size(), 2u);
  for (std::size_t c = 0; c < 2; ++c) {
    EXPECT_EQ(request.clips[c].id, clips[c].id);
    EXPECT_EQ(request.clips[c].path, clips[c].path);
    EXPECT_EQ(request.clips[c].device, clips[c].device);
  }
  EXPECT_EQ(request.options.minScore, 12.5f);
}

// One clip entry of a result document, with only what the reasons read.
std::string entry(const char* id, const char* device, const char* status, double duration = 20.0) {
  return std::string("{\"id\":\"") + id + "\",\"path\":\"/" + id + "\",\"device\":\"" + device +
         "\",\"start\":0,\"session\":1,\"sessionStart\":0,\"duration\":" + std::to_string(duration) +
         ",\"status\":\"" + status +
         "\",\"score\":0,\"hasVideo\":false,\"media\":{\"fps\":0,\"width\":0,"
         "\"height\":0,\"audioChannels\":1,\"audioRate\":48000},\"envelope\":[],\"drift\":1.5}";
}

TEST(AlignOutcome, ReasonsAndExitCodes) {
  const std::vector<ClipInput> clips{
      {"a", "/a", "cam"}, {"b", "/b", "rec"}, {"c", "/c", "cam"}, {"d", "/d", "memo"}, {"e", "/e", "cam"}};
  KeptGoingSync run;
  run.readClips = {0, 1, 2, 3};
  run.leftOut = {{4, "not found"}};
  run.document = "{\"clips\":[" + entry("a", "cam", "synced") + "," + entry("b", "rec", "synced") + "," +
                 entry("c", "cam", "placedByTime") + "," + entry("d", "memo", "unsynced", 1.5) +
                 "],\"sessionCount\":1,\"syncedCount\":2,\"failedCount\":2,\"seconds\":1}";
  run.facts.resize(4);
  run.facts[0] = {false, false, true, 80.0f, 1};
  run.facts[1] = {false, false, true, 80.0f, 0};
  run.facts[2] = {false, false, true, 9.5f, 1};
  run.facts[3] = {true, false, false, 0.0f, -1};

  AlignOutcome outcome = explain_run(clips, run, 15.0f);
  EXPECT_EQ(outcome.exitCode, kAlignSomeLeft);
  EXPECT_EQ(outcome.clips[0].reason, "");
  EXPECT_EQ(outcome.clips[0].bestMatch, "b");
  EXPECT_EQ(outcome.clips[2].reason, "placed by camera clock (best score 9.5 with b is below minScore 15.0)");
  EXPECT_EQ(outcome.clips[3].reason, "too short: clips under 2 s are never matched");
  EXPECT_EQ(outcome.clips[4].status, "leftOut");
  EXPECT_EQ(outcome.clips[4].reason, "not found");
  ASSERT_NE(more_number(outcome.clips[0], "drift"), nullptr);
  EXPECT_EQ(*more_number(outcome.clips[0], "drift"), 1.5);
  EXPECT_NE(align_table(outcome).find("drift"), std::string::npos);
  ASSERT_EQ(outcome.warnings.size(), 1u);
  EXPECT_EQ(outcome.warnings[0], "d lasts under 2 s: clips that short are never matched");

  // Nothing left out, nothing unsynced: 0. Nothing synced at all: 1.
  run.leftOut.clear();
  run.readClips = {0, 1, 2};
  run.document = "{\"clips\":[" + entry("a", "cam", "synced") + "," + entry("b", "rec", "synced") + "," +
                 entry("c", "cam", "placedByTime") + "],\"sessionCount\":1}";
  EXPECT_EQ(explain_run({clips[0], clips[1], clips[2]}, run, 15.0f).exitCode, kAlignAllPlaced);
  run.document = "{\"clips\":[" + entry("a", "cam", "unsynced") + "," + entry("b", "rec", "unsynced") + "," +
                 entry("c", "cam", "unsynced") + "],\"sessionCount\":1}";
  EXPECT_EQ(explain_run({clips[0], clips[1], clips[2]}, run, 15.0f).exitCode, kAlignNothingSynced);
}

TEST(AlignTable, TimecodeCountsRealFramesAtTheNominalRate) {
  const struct {
    double seconds, fps;
    const char* text;
  } cases[] = {
      {0.0, 25.0, "00:00:00:00"},     {1.0, 25.0, "00:00:01:00"},
      {3723.52, 25.0, "01:02:03:13"}, {60.0, 30000.0 / 1001, "00:00:59:28"},
      {0.999, 24.0, "00:00:01:00"},   {-0.5, 25.0, "00:00:00:00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(timecode_text(c.seconds, c.fps), c.text) << c.seconds << " @ " << c.fps;
}

}  // namespace
}  // namespace velmo
