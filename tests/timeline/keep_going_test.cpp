// The pipeline for a person's folders: every file that cannot be used is
// left out with its own reason, the others are synced exactly as the sync
// request would sync them alone, and the facts behind the explanations
// (best pair score and partner, whatever minScore said) come along.
#include <gtest/gtest.h>

#include <filesystem>

#include "result/result_document.h"
#include "support/shoot_file_builder.h"
#include "timeline/sync_pipeline.h"

namespace velmo {
namespace {

using namespace test;

TEST(KeepGoing, EachUnusableFileHasItsReasonAndTheRestAreSynced) {
  TempFiles shoot;
  const std::vector<std::int16_t> room = noise(1, kShootRate * 30);
  const std::string cam = shoot.write("cam.wav", mono_wave(cut(room, kShootRate * 2, kShootRate * 20)));
  const std::string rec = shoot.write("rec.wav", mono_wave(cut(room, 0, kShootRate * 25)));
  const Bytes silentMovie =
      join({box("ftyp", zeros(8)),
            box("moov", join({mvhd(0, 0, 600, 3000), track("vide", stts({{125, 24}}),
                                                           tkhd(0, 64, 36, 0x10000), mdhd(0, 600, 3000))}))});
  std::filesystem::create_directory(shoot.path("card"));
  const struct {
    std::string path;
    const char* reason;
  } unusable[] = {
      {shoot.path("gone.wav"), "not found"},
      {shoot.path("card"), "a folder, not a file"},
      {shoot.write("empty.mp4", {}), "empty file (0 bytes)"},
      {shoot.write("notes.wav", Bytes{'t', 'a', 'k', 'e', ' ', '3', '\n'}), "not audio or video"},
      {shoot.write("picture.mov", silentMovie), "no audio track"},
      {"/dev/null", "not a regular file"},
  };
  std::vector<ClipInput> clips{{"cam", cam, "cam"}};
  for (const auto& u : unusable) clips.push_back({u.path, u.path, "cam"});
  clips.push_back({"rec", rec, "rec"});

  const KeptGoingSync run = run_sync_keep_going(clips, SyncOptions{});
  ASSERT_EQ(run.leftOut.size(), std::size(unusable));
  for (std::size_t k = 0; k < run.leftOut.size(); ++k) {
    EXPECT_EQ(run.leftOut[k].clip, k + 1);
    EXPECT_EQ(run.leftOut[k].reason.rfind(unusable[k].reason, 0), 0u)
        << unusable[k].path << ": " << run.leftOut[k].reason;
  }
  EXPECT_EQ(run.readClips, (std::vector<std::size_t>{0, clips.size() - 1}));

  // The document is the one the two readable clips give on their own.
  const std::string alone = result_document(run_sync({clips.front(), clips.back()}, SyncOptions{}));
  const std::string document = result_document(run.result);
  auto without_seconds = [](const std::string& doc) { return doc.substr(0, doc.rfind(",\"seconds\":")); };
  EXPECT_EQ(without_seconds(document), without_seconds(alone));
  EXPECT_NE(document.find("\"syncedCount\":2"), std::string::npos) << document;
  ASSERT_EQ(run.result.clips.size(), 2u);
  EXPECT_EQ(run.result.clips[0].facts.bestPartner, 1);
  EXPECT_EQ(run.result.clips[1].facts.bestPartner, 0);
  EXPECT_GT(run.result.clips[0].facts.bestScore, 15.0f);
}

TEST(KeepGoing, FactsKeepScoresBelowMinScoreAndSayWhatWasNeverPaired) {
  TempFiles shoot;
  const std::string a = shoot.write("a.wav", mono_wave(noise(11, kShootRate * 10)));
  const std::string b = shoot.write("b.wav", mono_wave(noise(12, kShootRate * 10)));
  const std::string c = shoot.write("c.wav", mono_wave(noise(13, kShootRate * 10)));
  const std::string shortClip = shoot.write("short.wav", mono_wave(noise(14, kShootRate * 3 / 2)));
  const std::string silent =
      shoot.write("silent.wav", mono_wave(std::vector<std::int16_t>(kShootRate * 5, 0)));
  // a and b: unrelated noise on two devices, scored but far below minScore;
  // c shares a's device, so it is only paired with b.
  const std::vector<ClipInput> clips{{"a", a, "one"},
                                     {"b", b, "two"},
                                     {"c", c, "one"},
                                     {"short", shortClip, "three"},
                                     {"silent", silent, "one"}};
  const KeptGoingSync run = run_sync_keep_going(clips, SyncOptions{});
  ASSERT_TRUE(run.leftOut.empty());
  ASSERT_EQ(run.result.clips.size(), clips.size());
  EXPECT_TRUE(run.result.clips[0].facts.paired);
  EXPECT_GE(run.result.clips[0].facts.bestPartner, 0);
  EXPECT_LT(run.result.clips[0].facts.bestScore, 15.0f);
  EXPECT_GT(run.result.clips[0].facts.bestScore, 0.0f);
  EXPECT_EQ(run.result.clips[2].facts.bestPartner, 1);
  EXPECT_TRUE(run.result.clips[3].facts.tooShort);
  EXPECT_FALSE(run.result.clips[3].facts.paired);
  EXPECT_EQ(run.result.clips[3].facts.bestPartner, -1);
  EXPECT_TRUE(run.result.clips[4].facts.silent);
  EXPECT_FALSE(run.result.clips[0].facts.silent);
  EXPECT_NE(result_document(run.result).find("\"syncedCount\":0"), std::string::npos);
}

}  // namespace
}  // namespace velmo
