// The clips of `velmo align`: media files found under the folders and files
// a person names, each with an id and a device label.
//
// A folder is searched recursively. A file counts as media by its extension
// (kMediaExtensions, any case); hidden files and folders (name starting with
// a dot) and folders of proxies are skipped, and so is every other file,
// sidecars (thumbnails, XML, low-resolution copies) and stills among them.
// A file named directly is taken whatever its name, so that a person hears
// why it cannot be read. The device of a file is the first folder below the
// named folder that holds it, or the named folder's own name for files that
// lie directly in it (a named file: its folder's name); by file, every file
// is a device of its own.
//
//   AlignInputs found = gather_inputs({"shoot/"}, DeviceBy::folder);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "timeline/sync_request.h"

namespace velmo {

enum class DeviceBy { folder, file };

// Lower-case extensions, without the dot, taken as audio or video.
extern const std::vector<std::string> kMediaExtensions;

struct AlignInputs {
  std::vector<ClipInput> clips;    // path: absolute, UTF-8; id: path below the named folder
  std::uint64_t skippedFiles = 0;  // files in the folders that are not media, hidden or proxies
  std::vector<std::string> warnings;
};

// paths: UTF-8, as typed. Clips keep the order of the paths, and within a
// folder the byte order of their ids; a file reached twice is taken once.
AlignInputs gather_inputs(const std::vector<std::string>& paths, DeviceBy deviceBy);

// Pairs of clips whose files are byte for byte the same (a card copied
// twice), as warnings naming both ids. Only files of equal size are read.
std::vector<std::string> duplicate_file_warnings(const std::vector<ClipInput>& clips);

// Whether the file name's extension is one of kMediaExtensions.
bool has_media_extension(const std::string& name);

}  // namespace velmo
