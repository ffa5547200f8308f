// The channel counts and rates the result document reports for compressed
// movie sound, through the whole engine: files made by the ffmpeg command
// with known layouts, whose MP4 sample entries say 2 channels whatever the
// layout, read by `velmo sync --stdin`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json_reader.h"
#include "support/compressed_fixtures.h"
#include "support/run_process.h"

namespace velmo {
namespace {

using test::encoded_fixture;
using test::tone_source;

struct KnownFile {
  const char* name;
  std::vector<std::string> args;  // ffmpeg's input and codec options
  int channels;
  double rate;
};

std::vector<std::string> tone(int channels, int rate) {
  return {"-f", "lavfi", "-i",
          tone_source(std::vector<std::string>(static_cast<std::size_t>(channels), "S"), rate, 2)};
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::string request_for(const std::vector<std::string>& paths) {
  std::string text = R"({"clips":[)";
  for (std::size_t c = 0; c < paths.size(); ++c) {
    if (c != 0) text += ',';
    text += R"({"id":"c)" + std::to_string(c) + R"(","path":")" + paths[c] + R"(","device":"d)" +
            std::to_string(c) + "\"}";
  }
  return text + "]}";
}

TEST(MediaFacts, CompressedMovieSoundReportsItsCodedLayout) {
  const std::vector<KnownFile> files = {
      {"facts_aac_mono.mp4", with(tone(1, 48000), {"-c:a", "aac"}), 1, 48000},
      {"facts_aac_mono.mov", with(tone(1, 48000), {"-c:a", "aac"}), 1, 48000},
      {"facts_aac_51.mp4", with(tone(6, 48000), {"-c:a", "aac"}), 6, 48000},
      {"facts_aac_51.mov", with(tone(6, 48000), {"-c:a", "aac"}), 6, 48000},
      {"facts_aac_mono_22k.m4a", with(tone(1, 22050), {"-c:a", "aac"}), 1, 22050},
      {"facts_ac3_51.mp4", with(tone(6, 44100), {"-c:a", "ac3"}), 6, 44100},
      // Opus decodes at 48 kHz whatever rate went in.
      {"facts_opus_mono.mp4", with(tone(1, 16000), {"-c:a", "libopus"}), 1, 48000},
      {"facts_opus_51.mp4", with(tone(6, 48000), {"-c:a", "libopus"}), 6, 48000},
      {"facts_flac_96k.mp4", with(tone(1, 96000), {"-c:a", "flac", "-strict", "-2"}), 1, 96000},
      // No configuration read here: the decoder's output tells.
      {"facts_mp3_mono.mp4", with(tone(1, 44100), {"-c:a", "libmp3lame"}), 1, 44100},
  };
  std::vector<std::string> paths;
  for (const KnownFile& file : files) paths.push_back(encoded_fixture(file.name, file.args));

  const test::ProcessResult run = test::run_process({VELMO_BINARY, "sync", "--stdin"}, request_for(paths));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  JsonValue document;
  ASSERT_TRUE(parse_json(run.out, document));
  const JsonValue* clips = find_member(document, "clips");
  ASSERT_TRUE(clips != nullptr);
  ASSERT_EQ(clips->array.size(), files.size());
  for (std::size_t c = 0; c < files.size(); ++c) {
    SCOPED_TRACE(files[c].name);
    const JsonValue* media = find_member(clips->array[c], "media");
    ASSERT_TRUE(media != nullptr);
    EXPECT_EQ(find_member(*media, "audioChannels")->number, files[c].channels);
    EXPECT_EQ(find_member(*media, "audioRate")->number, files[c].rate);
  }
}

}  // namespace
}  // namespace velmo
