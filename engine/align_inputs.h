// The clips of `velmo align`: media files found under the folders and files
// a person names, each with an id and a device label.
//
// A folder is searched recursively. A file counts as media by its extension
// (kMediaExtensions, any case); hidden files and folders (name starting with
// a dot) and folders of proxies are skipped, and so is every other file,
// sidecars (thumbnails, XML, low-resolution copies) and stills among them.
// A file named directly is taken whatever its name, so that a person hears
// why it cannot be read.
//
// Devices, with DeviceBy::folder: a card (a folder whose first level holds
// the folders cameras write, DCIM, PRIVATE, AVCHD, ...) is one device named
// after itself, wherever it lies: named on the command line, below a named
// folder, or around a named folder or file. Elsewhere a file belongs to the
// first folder below the named folder that holds it, or to the named folder
// itself when it lies directly in it (a named file: to its folder). Two
// devices never share a label: each takes as many parent folder names as
// tell it apart ("day1/CANON_A", "day2/CANON_A"). With DeviceBy::file every
// file is a device of its own.
//
//   AlignInputs found = gather_inputs({"cards/CANON_A", "cards/CANON_B"}, DeviceBy::folder);
//   found.clips[0].device == "CANON_A", found.clips[0].id == "CANON_A/DCIM/100CANON/MVI_0001.MP4"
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
  std::vector<ClipInput> clips;    // path: absolute, UTF-8; id: device label, then the path below its folder
  std::uint64_t skippedFiles = 0;  // files in the folders that are not media, hidden or proxies
  std::vector<std::string> warnings;
};

// paths: UTF-8, as typed. Clips keep the order of the paths, and within a
// folder the byte order of their paths below it; a file reached twice is
// taken once.
AlignInputs gather_inputs(const std::vector<std::string>& paths, DeviceBy deviceBy);

// Whether the file name's extension is one of kMediaExtensions.
bool has_media_extension(const std::string& name);

// Where `velmo align` writes when no --out is given: velmo-out beside the
// first path, or beside the card or device folder that holds it, so that
// nothing is ever written into a card.
std::string default_out_folder(const std::string& firstPath);

}  // namespace velmo
