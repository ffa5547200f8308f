/*
 * Makes media files for tests on first use and keeps them in one folder for later runs. Files come
 * either from ffmpeg or from editing the bytes of another file, and both ways write under a
 * temporary name and rename at the end. A failed encoding gives an empty path, which
 * derived_fixture passes on, so the two can be chained.
 */
#include "support/compressed_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "media/byte_source.h"
#include "media/platform_decoder.h"
#include "support/run_process.h"

namespace velmo::test {
namespace {

namespace fs = std::filesystem;

fs::path fixture_folder() {
  const fs::path folder = VELMO_DECODER_FIXTURES;
  fs::create_directories(folder);
  return folder;
}

// Unique per process, so that concurrent makers of one file never collide.
fs::path temporary_for(const fs::path& target) {
  return target.parent_path() / ("tmp-" + std::to_string(::getpid()) + "-" + target.filename().string());
}

}  // namespace

// Takes the first match in PATH order and returns an empty string when there is none.
std::string program_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const fs::path candidate = fs::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

std::string fixture_path(const std::string& name) { return (fixture_folder() / name).string(); }

// An existing file is reused by name alone, so changed args need a new name or a deleted file.
std::string encoded_fixture(const std::string& name, const std::vector<std::string>& args) {
  const fs::path target = fixture_folder() / name;
  if (fs::exists(target)) return target.string();
  const std::string ffmpeg = program_on_path("ffmpeg");
  if (ffmpeg.empty()) {
    ADD_FAILURE() << "the ffmpeg command is needed to make " << name;
    return {};
  }
  // The temporary name keeps the extension, from which ffmpeg picks the
  // container.
  const fs::path temporary = temporary_for(target);
  std::vector<std::string> argv = {ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(temporary.string());
  const ProcessResult made = run_process(argv);
  if (made.exitCode != 0) {
    ADD_FAILURE() << "ffmpeg could not make " << name << ": " << made.err;
    fs::remove(temporary);
    return {};
  }
  // Both names are in one folder, so the rename swaps in the whole file at once and no other
  // process sees half of it.
  fs::rename(temporary, target);
  return target.string();
}

std::string derived_fixture(const std::string& name, const std::string& source,
                            const std::function<void(Bytes&)>& edit) {
  const fs::path target = fixture_folder() / name;
  if (fs::exists(target)) return target.string();
  // The failure was already reported when the source was made.
  if (source.empty()) return {};
  Bytes bytes = read_bytes(source);
  edit(bytes);
  const fs::path temporary = temporary_for(target);
  {
    // The inner block closes the stream, so all bytes are written before the rename.
    std::ofstream out(temporary, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  fs::rename(temporary, target);
  return target.string();
}

// Builds an ffmpeg source expression. Channels "S" and "0" at amplitude 0.5 give
// "0.5*sin(2*PI*300*t)|0": a 300 Hz tone, then silence.
std::string tone_source(const std::vector<std::string>& channels, int rate, double seconds, double amplitude,
                        const std::string& layout) {
  std::ostringstream sine;
  sine << amplitude << "*sin(2*PI*300*t)";
  std::string exprs;
  for (const std::string& channel : channels) {
    if (!exprs.empty()) exprs += "|";
    exprs += channel == "S" ? sine.str() : channel;
  }
  std::ostringstream source;
  source << "aevalsrc=exprs=" << exprs << ":sample_rate=" << rate << ":duration=" << seconds;
  if (!layout.empty()) source << ":channel_layout=" << layout;
  return source.str();
}

Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> decode_file(const std::string& path, ClipAudio& clip) {
  FileSource file;
  if (!file.open(path)) {
    // A file that does not open fails the test here, while the decoder's own result goes back to
    // the caller to judge.
    ADD_FAILURE() << path << " does not open";
    return "does not open";
  }
  return decode_with_platform(path, file, clip);
}

}  // namespace velmo::test
