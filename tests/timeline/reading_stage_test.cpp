// The file name shown in a clip's reading progress line, and the reading
// threads: however many read a group at once, its clips are announced in
// request order with rising numbers, every clip's audio is what one reader
// gets, and a failed read leaves the others whole.
#include "timeline/reading_stage.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/shoot_file_builder.h"

namespace velmo {
namespace {

TEST(ReadingStage, FileNameAfterTheLastSeparatorOfEitherKind) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"clip.mov", "clip.mov"},
      {"C:\\shoot\\A001_C002.MP4", "A001_C002.MP4"},
      {"/mnt/shoot/a.wav", "a.wav"},
      {"C:/shoot\\cam a/clip.mov", "clip.mov"},
      {"C:\\shoot/cam a\\clip.mov", "clip.mov"},
      {"C:\\shoot\\", ""},
      {"\\\\nas\\media\\x y.wav", "x y.wav"},
      {"C:clip.mov", "C:clip.mov"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(file_name_of(c.path), c.name) << c.path;
}

using test::kShootRate;

// Seven clips of different lengths in one folder.
struct Shoot {
  Shoot() {
    for (int c = 0; c < 7; ++c) {
      const std::string name = "clip" + std::to_string(c) + ".wav";
      clips.push_back(
          {name, files.write(name, test::mono_wave(test::noise(30 + c, kShootRate * (2 + c % 3)))), ""});
    }
  }
  test::TempFiles files;
  std::vector<ClipInput> clips;
};

// One device that reads files in parallel, whatever the folder really is on.
StorageFacts parallel_storage(const std::string&) { return {true, 1, true}; }

ReadingOutcome read_capturing(const std::vector<ClipInput>& clips, const ReadingGroups& groups,
                              std::string& err, ReadFailures failures = ReadFailures::firstEndsRun) {
  ::testing::internal::CaptureStderr();
  ReadingOutcome outcome = read_all_clips(clips, groups, failures);
  err = ::testing::internal::GetCapturedStderr();
  return outcome;
}

TEST(ReadingStage, OneGroupReadsTheSameWithOneToFourReaders) {
  const Shoot shoot;
  std::string expectedErr;
  for (std::size_t c = 0; c < shoot.clips.size(); ++c)
    expectedErr +=
        "PROGRESS Reading audio " + std::to_string(c + 1) + " of 7: clip" + std::to_string(c) + ".wav\r\n";

  std::string err;
  const ReadingOutcome one = read_capturing(shoot.clips, plan_reading(shoot.clips, 1, parallel_storage), err);
  ASSERT_EQ(one.firstError, "");
  EXPECT_EQ(err, expectedErr);
  for (int workers = 2; workers <= 4; ++workers) {
    SCOPED_TRACE(std::to_string(workers) + " readers");
    const ReadingGroups groups = plan_reading(shoot.clips, workers, parallel_storage);
    ASSERT_EQ(groups.begin()->second.readers, workers);
    const ReadingOutcome many = read_capturing(shoot.clips, groups, err);
    EXPECT_EQ(many.firstError, "");
    EXPECT_EQ(err, expectedErr);
    for (std::size_t c = 0; c < shoot.clips.size(); ++c) {
      const std::vector<float>& a = one.audio[c].signal;
      const std::vector<float>& b = many.audio[c].signal;
      ASSERT_EQ(a.size(), b.size()) << c;
      EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << c;
      EXPECT_EQ(one.audio[c].duration, many.audio[c].duration) << c;
    }
  }
}

TEST(ReadingStage, FailedReadsAmongParallelReadersLeaveTheOthersWhole) {
  Shoot shoot;
  shoot.clips[3].path = shoot.files.path("missing3.wav");
  shoot.clips[5].path = shoot.files.path("missing5.wav");
  const ReadingGroups groups = plan_reading(shoot.clips, 4, parallel_storage);
  std::string err;
  // The message kept is the earliest clip's, whichever failed first.
  const ReadingOutcome outcome = read_capturing(shoot.clips, groups, err);
  EXPECT_NE(outcome.firstError.find("missing3.wav"), std::string::npos) << outcome.firstError;
  EXPECT_NE(err.find("PROGRESS Reading audio 4 of 7: missing3.wav\r\n"), std::string::npos) << err;
  for (std::size_t c = 0; c < shoot.clips.size(); ++c)
    EXPECT_EQ(outcome.audio[c].signal.empty(), c == 3 || c == 5) << c;

  const ReadingOutcome perClip = read_capturing(shoot.clips, groups, err, ReadFailures::perClip);
  for (std::size_t c = 0; c < shoot.clips.size(); ++c) {
    EXPECT_EQ(perClip.leftOut[c], c == 3 || c == 5 ? "not found" : "") << c;
    EXPECT_EQ(perClip.audio[c].signal.empty(), c == 3 || c == 5) << c;
  }
}

}  // namespace
}  // namespace velmo
