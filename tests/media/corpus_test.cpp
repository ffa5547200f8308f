// The decoder route over the shared corpus of real media files from public
// projects: every file either reads or fails with one of the route's
// reasons, and what it reads agrees with ffprobe's view of the file recorded
// in the corpus manifest. Skipped when the corpus is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "media/clip_reader.h"
#include "media/platform_decoder.h"
#include "platform/process_policy.h"
#include "support/compressed_fixtures.h"
#include "support/run_process.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

TEST(DecoderCorpusTest, RealFilesReadOrFailWithAReasonAndMatchFfprobe) {
  const fs::path corpus = VELMO_CORPUS_DIR;
  std::ifstream manifest(corpus / "MANIFEST.tsv");
  if (!manifest) GTEST_SKIP() << "no media corpus";
  apply_process_policy();

  const std::set<std::string> reasons = {"FFmpeg can't open this file",
                                         "FFmpeg can't decode the audio in this file", "Unknown audio format",
                                         "Reading the audio failed part way"};
  std::string line;
  std::getline(manifest, line);
  // Columns: path, size, container, audio codec, sample rate, channels,
  // duration, has video, width x height, ...
  int read = 0;
  while (std::getline(manifest, line)) {
    const std::vector<std::string> row = split_tabs(line);
    if (row.size() < 9) continue;
    const std::string path = (corpus / "files" / row[0]).string();
    SCOPED_TRACE(row[0]);
    ClipAudio clip;
    if (std::optional<std::string> reason = test::decode_file(path, clip)) {
      EXPECT_TRUE(reasons.count(*reason)) << *reason;
      continue;
    }
    ++read;
    const bool hasAudio = !row[3].empty() && !row[4].empty() && std::stod(row[4]) > 0;
    if (hasAudio) {
      EXPECT_EQ(clip.media.audioChannels, std::stoi(row[5]));
      EXPECT_EQ(clip.media.audioRate, std::stod(row[4]));
    }
    if (!row[8].empty()) {
      EXPECT_TRUE(clip.media.hasVideo);
      EXPECT_EQ(std::to_string(clip.media.width) + "x" + std::to_string(clip.media.height), row[8]);
    }
  }
  EXPECT_GT(read, 0);
}

// ffprobe times some files (raw AAC and AMR streams, MP3 without a frame
// index, ASF) by their bit rate, a guess it warns about.
bool ffprobe_guesses_duration(const std::string& path) {
  const std::string ffprobe = test::program_on_path("ffprobe");
  if (ffprobe.empty()) return false;
  const test::ProcessResult probed =
      test::run_process({ffprobe, "-hide_banner", "-v", "warning", "-i", path});
  return probed.err.find("Estimating duration from bitrate") != std::string::npos;
}

// Whole clips, each read by the route that takes it, against ffprobe's
// first audio stream and the file's duration. They agree on channels and
// rate, and on the duration (within 1% or 50 ms) unless ffprobe guessed it,
// for all but a few files, listed when the share falls short: a movie with
// several sound tracks reports their sum, and a file ffprobe times by its
// stated data size rather than the bytes present differs by definition.
TEST(DecoderCorpusTest, ClipFactsAgreeWithFfprobe) {
  const fs::path corpus = VELMO_CORPUS_DIR;
  std::ifstream manifest(corpus / "MANIFEST.tsv");
  if (!manifest) GTEST_SKIP() << "no media corpus";
  apply_process_policy();

  std::string line;
  std::getline(manifest, line);
  int compared = 0, agreeing = 0;
  std::string disagreements;
  while (std::getline(manifest, line)) {
    const std::vector<std::string> row = split_tabs(line);
    if (row.size() < 9 || row[4].empty() || row[5].empty()) continue;
    const int channels = std::stoi(row[5]);
    const double rate = std::stod(row[4]);
    if (channels <= 0 || rate <= 0) continue;  // no audio stream ffprobe can describe
    const std::string path = (corpus / "files" / row[0]).string();
    ClipAudio clip;
    try {
      clip = read_clip(path);
    } catch (const ClipReadError&) {
      continue;
    }
    ++compared;
    std::string why;
    if (clip.media.audioChannels != channels)
      why += " channels " + std::to_string(clip.media.audioChannels) + " (ffprobe " + row[5] + ")";
    if (clip.media.audioRate != rate)
      why += " rate " + std::to_string(clip.media.audioRate) + " (ffprobe " + row[4] + ")";
    const double duration = row[6].empty() ? 0.0 : std::stod(row[6]);
    if (duration > 0 && std::abs(clip.duration - duration) > std::max(0.05, 0.01 * duration) &&
        !ffprobe_guesses_duration(path))
      why += " duration " + std::to_string(clip.duration) + " (ffprobe " + row[6] + ")";
    if (why.empty())
      ++agreeing;
    else
      disagreements += row[0] + ":" + why + "\n";
  }
  ASSERT_GT(compared, 500);
  EXPECT_GE(agreeing, 0.97 * compared) << agreeing << " of " << compared << " agree; the others:\n"
                                       << disagreements;
}

}  // namespace
}  // namespace velmo
