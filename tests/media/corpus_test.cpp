// The decoder route over the shared corpus of real media files from public
// projects: every file either reads or fails with one of the route's
// reasons, and what it reads agrees with ffprobe's view of the file recorded
// in the corpus manifest. Skipped when the corpus is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "media/platform_decoder.h"
#include "platform/media_platform.h"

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
  start_media_platform();

  const std::set<std::string> reasons = {
      "Windows can't open this file", "Windows can't decode the audio in this file",
      "Unknown audio format", "Reading the audio failed part way"};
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
    if (std::optional<std::string> reason = decode_with_platform(path, clip)) {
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

}  // namespace
}  // namespace velmo
