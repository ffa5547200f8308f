// The pieces of `velmo align` below the process: which files become clips
// and of which device, copies, the written request read back, the reasons,
// placings and exit code drawn from a run, the table's width, timecode and
// the progress line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/align_copies.h"
#include "engine/align_inputs.h"
#include "engine/align_outcome.h"
#include "engine/align_progress.h"
#include "engine/align_request.h"
#include "engine/align_table.h"
#include "engine/utf8_text.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Holds a scratch folder for one test, named after the running test, so tests with different names
// in this file don't see each other's files. A second Tree in the same test would get the same
// folder and wipe the first one's files.
class Tree {
 public:
  Tree()
      : root_(
            fs::path(::testing::TempDir()) /
            ("velmo_align_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))) {
    fs::remove_all(root_);
  }
  ~Tree() { fs::remove_all(root_); }
  // Creates the file with its parent folders and returns its path. Every file gets the same single
  // byte, so any two files made here are copies of each other until a test writes other content.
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
  // The three inputs cover a folder, a single file and a path that doesn't exist. The slash after
  // shoot must not leave loose.m4a without a device name, and gone.wav still becomes a clip,
  // without a warning.
  const AlignInputs byFolder =
      gather_inputs({t.path("shoot") + "/", t.path("other/B001.MXF"), t.path("gone.wav")}, DeviceBy::folder);
  const std::string treeName = fs::path(t.path("x")).parent_path().filename().string();
  // Pairs of id and device in the expected order. A file in a subfolder takes the first folder
  // below the input as its device, so CamA/DCIM/100/A001.MOV belongs to CamA. A file directly in
  // the input folder, or named by itself, takes the name of the folder holding it, which also
  // leads its id.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"CamA/A000.mp4", "CamA"},    {"CamA/DCIM/100/A001.MOV", "CamA"}, {"Zoom/ZOOM0001.WAV", "Zoom"},
      {"shoot/loose.m4a", "shoot"}, {"other/B001.MXF", "other"},        {treeName + "/gone.wav", treeName}};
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

  // shoot already contains shoot/Zoom, so ZOOM0001.WAV is reached twice but must be kept once:
  // four clips (A000, A001, ZOOM0001 and loose) and one warning. By file, each clip is its own
  // device, with its id as the name.
  const AlignInputs byFile = gather_inputs({t.path("shoot"), t.path("shoot/Zoom")}, DeviceBy::file);
  ASSERT_EQ(byFile.clips.size(), 4u);
  for (const ClipInput& c : byFile.clips) EXPECT_EQ(c.device, c.id);
  ASSERT_EQ(byFile.warnings.size(), 1u);
  EXPECT_NE(byFile.warnings[0].find("ZOOM0001.WAV was named twice"), std::string::npos) << byFile.warnings[0];
}

// Cards are devices named after themselves however they are named: as
// roots, below a shoot folder, around a folder or file named inside them;
// two cards of one name are told apart by their parents.
TEST(AlignInputs, CardsAreDevicesNamedAfterThemselves) {
  Tree t;
  for (const char* f :
       {"cards/CANON_A/DCIM/100CANON/MVI_0001.MP4", "cards/CANON_B/DCIM/100CANON/MVI_0001.MP4",
        "cards/SONY/PRIVATE/M4ROOT/CLIP/C0001.MP4", "cards/SONY/PRIVATE/M4ROOT/THMBNL/C0001.JPG",
        "day1/CANON_A/DCIM/100CANON/MVI_0001.MP4", "day2/CANON_A/DCIM/100CANON/MVI_0001.MP4",
        "shoot/Zoom/ZOOM0001_LR.WAV", "Private/shoot/CamB/B001.MOV",
        "HDV/PRIVATE/AVCHD/BDMV/STREAM/00000.MTS"})
    t.add(f);
  // A card's id starts at the card's own folder, even when the input is a folder or file far
  // inside it: CLIP inside SONY still gives SONY/PRIVATE/M4ROOT/CLIP/C0001.MP4. When day1 and day2
  // both hold a CANON_A, the parent joins the id and the device. Private/shoot checks the reverse:
  // a folder merely resembling card structure must not turn its parent into a card.
  const struct {
    const char* name;
    std::vector<std::string> paths;
    std::vector<std::pair<std::string, std::string>> want;  // id, device
  } cases[] = {
      {"card roots",
       {"cards/CANON_A", "cards/CANON_B", "shoot/Zoom"},
       {{"CANON_A/DCIM/100CANON/MVI_0001.MP4", "CANON_A"},
        {"CANON_B/DCIM/100CANON/MVI_0001.MP4", "CANON_B"},
        {"Zoom/ZOOM0001_LR.WAV", "Zoom"}}},
      {"cards below a folder",
       {"cards"},
       {{"CANON_A/DCIM/100CANON/MVI_0001.MP4", "CANON_A"},
        {"CANON_B/DCIM/100CANON/MVI_0001.MP4", "CANON_B"},
        {"SONY/PRIVATE/M4ROOT/CLIP/C0001.MP4", "SONY"}}},
      {"inside a card", {"cards/SONY/PRIVATE/M4ROOT/CLIP"}, {{"SONY/PRIVATE/M4ROOT/CLIP/C0001.MP4", "SONY"}}},
      {"deep inside a card",
       {"HDV/PRIVATE/AVCHD/BDMV/STREAM"},
       {{"HDV/PRIVATE/AVCHD/BDMV/STREAM/00000.MTS", "HDV"}}},
      {"a person's folder named like card structure", {"Private/shoot"}, {{"CamB/B001.MOV", "CamB"}}},
      {"a file in a card",
       {"cards/CANON_B/DCIM/100CANON/MVI_0001.MP4"},
       {{"CANON_B/DCIM/100CANON/MVI_0001.MP4", "CANON_B"}}},
      {"cards of one name, deeper down",
       {"day1", "day2"},
       {{"day1/CANON_A/DCIM/100CANON/MVI_0001.MP4", "day1/CANON_A"},
        {"day2/CANON_A/DCIM/100CANON/MVI_0001.MP4", "day2/CANON_A"}}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> paths;
    for (const std::string& p : c.paths) paths.push_back(t.path(p));
    const AlignInputs found = gather_inputs(paths, DeviceBy::folder);
    ASSERT_EQ(found.clips.size(), c.want.size()) << c.name;
    for (std::size_t k = 0; k < c.want.size(); ++k) {
      EXPECT_EQ(found.clips[k].id, c.want[k].first) << c.name;
      EXPECT_EQ(found.clips[k].device, c.want[k].second) << c.name;
    }
  }
  // Output is never written into a card.
  EXPECT_EQ(fs::path(default_out_folder(t.path("cards/CANON_A/DCIM/100CANON/MVI_0001.MP4"))),
            fs::path(t.path("cards/velmo-out")));
  // PRIVATE belongs to the card SONY, so the output goes beside SONY, in cards. shoot is no card,
  // and its output goes beside it in the root.
  EXPECT_EQ(fs::path(default_out_folder(t.path("cards/SONY/PRIVATE"))), fs::path(t.path("cards/velmo-out")));
  EXPECT_EQ(fs::path(default_out_folder(t.path("shoot") + "/")), fs::path(t.path("velmo-out")));
}

TEST(AlignCopies, CopiesAreFoundByTheirBytes) {
  Tree t;
  t.add("a/one.wav");
  t.add("b/one.wav");
  t.add("c/two.wav");
  std::ofstream(t.path("c/two.wav")) << "y";  // same size, other bytes: no copy
  const std::string big(3 << 20, 'z');        // several read blocks, and a last one cut short
  for (const char* f : {"d/big.wav", "e/big.wav", "f/big.wav"}) std::ofstream(t.add(f)) << big + "!";
  std::ofstream(t.path("f/big.wav")) << big + "?";  // differs in the last byte only
  const AlignInputs inputs = gather_inputs({t.path()}, DeviceBy::folder);
  const std::vector<std::string> warnings = copied_file_warnings(inputs.clips);
  // Six files, two copies: c/two.wav matches the one-byte files in size only, and f/big.wav
  // matches the big ones until its last byte. The later clip is reported as a copy of the earlier
  // one, and rfind with position 0 checks that the warning starts with that text.
  ASSERT_EQ(warnings.size(), 2u) << inputs.clips.size();
  EXPECT_EQ(warnings[0].rfind("b/one.wav is a copy of a/one.wav", 0), 0u) << warnings[0];
  EXPECT_EQ(warnings[1].rfind("e/big.wav is a copy of d/big.wav", 0), 0u) << warnings[1];
}

TEST(AlignRequest, WrittenTextIsTheRequestTheRunTakes) {
  // Quotes, backslashes and two-byte UTF-8 characters have to survive escaping and parsing
  // unchanged. 12.5 is exact in binary, so the score can be compared for equality after the round
  // trip.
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

// One clip of a run's result, with only what the reasons read.
ResultClip read_clip(const char* id, const char* device, ClipStatus status, ClipFacts facts = {},
                     double duration = 20.0) {
  ResultClip clip;
  clip.id = id;
  clip.path = std::string("/") + id;
  clip.device = device;
  clip.status = status;
  clip.session = 1;
  clip.duration = duration;
  clip.media.audioChannels = 1;
  clip.media.audioRate = 48000;
  clip.driftPpm = 1.5;
  clip.facts = facts;
  return clip;
}

TEST(AlignOutcome, ReasonsAndExitCodes) {
  const std::vector<ClipInput> clips{
      {"a", "/a", "cam"}, {"b", "/b", "rec"}, {"c", "/c", "cam"}, {"d", "/d", "memo"}, {"e", "/e", "cam"}};
  KeptGoingSync run;
  // Positions in clips: 0 to 3 were read and have an entry in run.result.clips in the same order,
  // 4 was left out with its reason. The outcome joins both lists, so outcome.clips is indexed like
  // clips again.
  run.readClips = {0, 1, 2, 3};
  run.leftOut = {{4, "not found"}};
  // a: one match, under twice minScore: weak. b: the same score, backed by
  // a second match, in a group the camera clock placed.
  run.result.clips = {read_clip("a", "cam", ClipStatus::synced, {false, false, true, 20.0f, 1, 1, false}),
                      read_clip("b", "rec", ClipStatus::synced, {false, false, true, 20.0f, 0, 2, true}),
                      read_clip("c", "cam", ClipStatus::placedByTime, {false, false, true, 9.5f, 1}),
                      read_clip("d", "memo", ClipStatus::unsynced, {true, false, false, 0.0f, -1}, 1.5)};
  run.result.sessionCount = 1;

  // With minScore 15, a match needs 30 to stand alone. a scores 20 with one match, so it is weak;
  // b has the same 20 but two matches. c's 9.5 is below 15, so sound can't place it, and d's 1.5 s
  // is under the 2 s limit.
  AlignOutcome outcome = explain_run(clips, run, 15.0f);
  EXPECT_EQ(outcome.exitCode, kAlignSomeLeft);
  EXPECT_EQ(outcome.clips[0].reason,
            "weak match: best score 20.0 is under 2x minScore 15.0 and no other match backs it");
  EXPECT_EQ(placed_label(outcome.clips[0]), "weak sound");
  EXPECT_EQ(outcome.clips[1].reason,
            "synced by sound within its group; the group was placed by camera clock");
  EXPECT_EQ(placed_label(outcome.clips[1]), "sound+clock");
  EXPECT_EQ(placed_label(outcome.clips[2]), "clock");
  EXPECT_EQ(placed_label(outcome.clips[3]), "unsynced");
  EXPECT_EQ(outcome.clips[0].bestMatch, "b");
  EXPECT_EQ(outcome.clips[2].reason, "placed by camera clock (best score 9.5 with b is below minScore 15.0)");
  EXPECT_EQ(outcome.clips[3].reason, "too short: clips under 2 s are never matched");
  EXPECT_STREQ(status_name(outcome.clips[4]), "leftOut");
  EXPECT_EQ(outcome.clips[4].reason, "not found");
  EXPECT_EQ(outcome.clips[0].driftPpm, 1.5);
  EXPECT_NE(align_table(outcome).find("drift"), std::string::npos);
  ASSERT_EQ(outcome.warnings.size(), 1u);
  EXPECT_EQ(outcome.warnings[0], "d lasts under 2 s: clips that short are never matched");

  // Nothing left out, nothing unsynced: 0. Nothing synced at all: 1.
  run.leftOut.clear();
  // readClips shrinks together with result.clips, so that the two still agree by position. a is
  // still weak and c is placed only by the clock, yet both count as placed.
  run.readClips = {0, 1, 2};
  run.result.clips.pop_back();
  EXPECT_EQ(explain_run({clips[0], clips[1], clips[2]}, run, 15.0f).exitCode, kAlignAllPlaced);
  for (ResultClip& clip : run.result.clips) clip.status = ClipStatus::unsynced;
  EXPECT_EQ(explain_run({clips[0], clips[1], clips[2]}, run, 15.0f).exitCode, kAlignNothingSynced);
}

// A terminal's width holds every line: reasons, then best matches, go under
// their rows and paths are shortened in the middle; a pipe gets it all.
TEST(AlignTable, FitsTheTerminalWidth) {
  AlignOutcome outcome;
  outcome.sessionCount = 1;
  // Row 1 is weak, row 3 is unsynced, and 0 and 2 are plain. Row 3 keeps its start of 1234.5, so
  // the dashes checked below must come from its status and not from an empty field.
  for (int k = 0; k < 4; ++k) {
    AlignClip c;
    c.id = "CANON_A/DCIM/100CANON/MVI_000" + std::to_string(k) + ".MP4";
    c.device = "CANON_A";
    c.status = k == 3 ? ClipStatus::unsynced : ClipStatus::synced;
    c.placedBy = k == 3 ? PlacedBy::none : PlacedBy::soundInGroup;
    c.weak = k == 1;
    c.start = 1234.5;
    c.score = 277.2f;
    c.facts.bestScore = 8.4f;
    c.bestMatch = "Zoom recorder/ZOOM0001/ZOOM0001_LR.WAV";
    c.driftPpm = -12.25;
    c.reason =
        k == 3 ? "best score 8.4 with Zoom recorder/ZOOM0001/ZOOM0001_LR.WAV is below minScore 15.0" : "";
    outcome.clips.push_back(c);
  }
  // Finds the longest line in characters, not bytes. Text after the last newline is not measured,
  // so the table has to end each line with one.
  auto widest = [](const std::string& text) {
    std::size_t w = 0, from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
      w = std::max(w, character_count(text.substr(from, end - from)));
    return w;
  };
  const std::string whole = align_table(outcome);
  EXPECT_GT(widest(whole), 150u);
  const std::size_t unsyncedRow = whole.find("CANON_A/DCIM/100CANON/MVI_0003.MP4  CANON_A  unsynced");
  ASSERT_NE(unsyncedRow, std::string::npos) << whole;
  // No session, start or timecode: the clip is on no time axis.
  EXPECT_NE(whole.find("unsynced          -        -         -            -", unsyncedRow),
            std::string::npos);
  for (std::size_t width : {100u, 80u}) {
    const std::string fitted = align_table(outcome, width);
    EXPECT_LE(widest(fitted), width) << fitted;
    EXPECT_NE(fitted.find("MVI_0003.MP4"), std::string::npos) << fitted;
    EXPECT_NE(fitted.find("weak sound+clock"), std::string::npos) << fitted;
    EXPECT_NE(fitted.find("\n    best "), std::string::npos) << fitted;
  }
}

TEST(AlignTable, TimecodeCountsRealFramesAtTheNominalRate) {
  // The seconds become a rounded frame count, which is then labelled at the whole-number rate. 60
  // s at 30000/1001 is 1798.2 frames, so 1798, which is 59 × 30 + 28 and reads 00:00:59:28.
  // 3723.52 s at 25 is 93088 frames, ending in frame 13. 0.999 s at 24 is 23.976 frames and rounds
  // up to a full second, and negative times stop at zero.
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

// One event, two ways of showing it: the PROGRESS line's words, and the
// terminal line with the share done (a reading counts the clips before the
// one it starts) and, after a second, the time left.
TEST(AlignProgress, EventsShownAsLinesAndOnTheTerminal) {
  // The time left is the elapsed time scaled by the work still to do: 3 of 12 done in 3 s leaves 9
  // of 12, so 9 s. Reading names the clip now being read, so 3 done shows as 4 of 12 with 25%.
  // Half a second is too early for an estimate, and a stage without a total shows neither share
  // nor time, even after 5 s.
  const struct {
    ProgressEvent event;
    std::int64_t elapsedNs;
    const char* text;
    const char* terminal;
  } cases[] = {
      {{ProgressStage::readingAudio, 0, 12, "A001.MOV"},
       0,
       "Reading audio 1 of 12: A001.MOV",
       "Reading audio 1 of 12: A001.MOV    0%"},
      {{ProgressStage::readingAudio, 3, 12, "A004.MOV"},
       3000000000,
       "Reading audio 4 of 12: A004.MOV",
       "Reading audio 4 of 12: A004.MOV   25%  about 0:09 left"},
      {{ProgressStage::matching, 21, 42}, 500000000, "Matching 21 of 42", "Matching 21 of 42   50%"},
      {{ProgressStage::comparingFiles, 2, 2},
       90000000000,
       "Comparing files 2 of 2",
       "Comparing files 2 of 2  100%  about 0:00 left"},
      {{ProgressStage::buildingTimeline}, 5000000000, "Building timeline", "Building timeline"},
      {{ProgressStage::writingOutputs}, 0, "Writing the outputs", "Writing the outputs"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progress_text(c.event), c.text);
    EXPECT_EQ(TerminalProgress::line_for(c.event, c.elapsedNs), c.terminal);
  }
}

}  // namespace
}  // namespace velmo
