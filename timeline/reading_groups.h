// Reading groups: the clips sorted by the storage volume their path names,
// so that each volume is read by one thread, one clip after another, while
// different volumes are read at once. A volume is a drive letter
// ("D:\..." and "d:/..." share "D"), a network share ("\\server\share"), or,
// for relative paths, forward-slash paths and anything else, "?". Keys come
// from the path's text alone: nothing is opened or asked of the system.
//
//   for (const auto& [key, indices] : group_by_volume(clips)) start_reader(indices);
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "timeline/sync_request.h"

namespace velmo {

// Volume key -> clip indices in request order; keys in byte-wise order.
using ReadingGroups = std::map<std::string, std::vector<std::uint64_t>>;

std::string volume_key(const std::string& path);

ReadingGroups group_by_volume(const std::vector<ClipInput>& clips);

}  // namespace velmo
