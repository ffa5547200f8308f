// Media files for the decoder route's tests, made at test time with the
// ffmpeg command and kept in one folder of the build tree, so that every
// test process of the suite reuses what an earlier one made. A file is made
// under a temporary name and renamed into place, so test processes running
// side by side never see half a file.
//
//   std::string path = encoded_fixture("tone.flac", {"-f", "lavfi", "-i", tone, "-c:a", "flac"});
//   std::string cut = derived_fixture("cut.m4a", path, [](Bytes& b) { b.resize(b.size() / 2); });
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "media/clip_audio.h"

namespace velmo::test {

using Bytes = std::vector<unsigned char>;

// The full path of a program found on PATH (ffmpeg, ffprobe), or "".
std::string program_on_path(const std::string& name);

// Where a fixture of this name lives (made or not); "" gives the folder.
std::string fixture_path(const std::string& name);

// The fixture folder's path for name; ffmpeg writes it from args (input and
// codec options; the output path is appended) when it does not exist yet.
// Fails the calling test (and returns an empty text) when ffmpeg fails.
std::string encoded_fixture(const std::string& name, const std::vector<std::string>& args);

// name made from the bytes of source, changed by edit.
std::string derived_fixture(const std::string& name, const std::string& source,
                            const std::function<void(Bytes&)>& edit);

// lavfi source text: a 300 Hz sine of the given amplitude in each listed
// channel ("0" for a silent one), e.g. tone_source({"S", "S"}, 48000, 3).
std::string tone_source(const std::vector<std::string>& channels, int rate, double seconds,
                        double amplitude = 0.5, const std::string& layout = "");

Bytes read_bytes(const std::string& path);

// The platform decoder over the file at path, opened as the clip reader
// opens it: nothing or the decoder's reason. A file that does not open fails
// the calling test.
std::optional<std::string> decode_file(const std::string& path, ClipAudio& clip);

}  // namespace velmo::test
