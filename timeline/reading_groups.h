// Reading groups: the clips sorted by the storage their files lie on, and how
// many threads may read each group at once. A volume is a drive letter
// ("D:\..." and "d:/..." share "D"), a network share ("\\server\share"), or,
// for every other path, the device holding the file where the system tells
// it (POSIX), else "?". Different volumes are read at once. Within a volume,
// storage without a seek penalty (solid-state, memory) is read by up to W
// threads; a spinning disk, a share or storage that cannot be asked by one,
// so that its head does not jump between files.
//
//   const ReadingGroups groups = plan_reading(clips, worker_count(), probe_storage);
//   for (const auto& [key, group] : groups) start_readers(group.clips, group.readers);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "timeline/sync_request.h"

namespace velmo {

// What the reading plan learns about the storage behind one path.
struct StorageFacts {
  bool hasDeviceId = false;
  std::uint64_t deviceId = 0;  // file system holding the file (POSIX)
  bool parallel = false;       // several files may be read at once without a seek penalty
};

// Asks about the storage behind a path; tests put their own in its place.
using StorageProbe = std::function<StorageFacts(const std::string& path)>;

// The platform's answer: the file's device id and its storage's seek penalty.
StorageFacts probe_storage(const std::string& path);

struct ReadingGroup {
  std::vector<std::uint64_t> clips;  // clip indices in request order
  int readers = 1;                   // threads reading this group at once
};

// Volume key -> group; keys in byte-wise order.
using ReadingGroups = std::map<std::string, ReadingGroup>;

// The volume key of a path by its text alone: a drive letter, a share or "?".
// Nothing is opened or asked of the system.
std::string volume_key(const std::string& path);

// Groups the clips by volume (a "?" path by its device, when the probe knows
// it) and gives a group on parallel storage min(workers, its clips) readers,
// every other group one. The probe is asked about each "?" path and about
// the first clip of each group.
ReadingGroups plan_reading(const std::vector<ClipInput>& clips, int workers, const StorageProbe& probe);

}  // namespace velmo
