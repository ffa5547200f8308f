// Files of `velmo align` that are byte for byte the same (a card copied
// twice): found by size, then by a hash of the contents of the files that
// share a size, each of those read once from start to end.
//
//   for (std::string& w : copied_file_warnings(inputs.clips)) warnings.push_back(w);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "timeline/sync_request.h"

namespace velmo {

// One warning per copy, naming it and the first clip with the same bytes.
// Reports "Comparing files K of N" progress as each file is read.
std::vector<std::string> copied_file_warnings(const std::vector<ClipInput>& clips);

// A 64-bit hash of the bytes at path, or false when the file cannot be read
// to its end. Not cryptographic: it tells apart files of one size that
// differ, which is all a copy check needs.
bool content_hash(const std::string& path, std::uint64_t& hash);

}  // namespace velmo
