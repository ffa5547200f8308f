/*
 * Sorts clips into groups by where their paths lie and sets how many threads read each. The path's
 * text gives the key; only where that yields "?" can the probe's device number replace it. A
 * group's first clip decides whether it may have several readers.
 */
#include "timeline/reading_groups.h"

#include <algorithm>
#include <cctype>

#include "platform/file.h"
#include "platform/storage_speed.h"

namespace velmo {

StorageFacts probe_storage(const std::string& path) {
  StorageFacts facts;
  facts.hasDeviceId = file_device_id(path, facts.deviceId);
  facts.parallel = storage_reads_in_parallel(path);
  return facts;
}

std::string volume_key(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':')
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))));
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    // \\server\share\...: the key runs up to the backslash after the share.
    const std::size_t serverEnd = path.find('\\', 2);
    if (serverEnd == std::string::npos) return path;
    const std::size_t shareEnd = path.find('\\', serverEnd + 1);
    if (shareEnd == std::string::npos) return path;
    // For \\nas\film\a.wav this gives \\nas\film, letter case kept.
    return path.substr(0, shareEnd);
  }
  return "?";
}

ReadingGroups plan_reading(const std::vector<ClipInput>& clips, int workers, const StorageProbe& probe) {
  ReadingGroups groups;
  for (std::uint64_t c = 0; c < clips.size(); ++c) {
    const std::string& path = clips[c].path;
    const std::string byText = volume_key(path);
    std::string key = byText;
    StorageFacts facts;
    if (byText == "?") {
      facts = probe(path);
      // "device:" cannot start a drive-letter or share key.
      if (facts.hasDeviceId) key = "device:" + std::to_string(facts.deviceId);
    }
    const auto [entry, first] = groups.try_emplace(key);
    ReadingGroup& group = entry->second;
    group.clips.push_back(c);
    if (!first) continue;
    // A share's server and disks are out of sight: one reader, as for a
    // spinning disk.
    const bool share = byText.size() >= 2 && byText[0] == '\\';
    // A "?" path was already probed above for its key; a share is not probed, as the answer could
    // not change its single reader.
    if (byText != "?" && !share) facts = probe(path);
    group.readers = facts.parallel && !share ? std::max(workers, 1) : 1;
  }
  // Capped after the loop, once clip counts are final: 8 workers and 3 clips give 3 readers. Every
  // group holds a clip, so none drops to zero.
  for (auto& [key, group] : groups)
    group.readers =
        static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(group.readers), group.clips.size()));
  return groups;
}

}  // namespace velmo
