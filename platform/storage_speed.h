// Whether the storage behind a file reads several files at once without
// losing speed. Solid-state disks, memory-backed file systems and the like do;
// a spinning disk moves its head between the files and reads them all slower
// than one after another.
//
// Linux: the block device holding the file (or, for a partition, its disk)
// says so in queue/rotational; a file system on no block device at all (tmpfs
// and other memory or virtual file systems) counts as fast. Windows: the
// volume of the path's drive letter reports whether it incurs a seek penalty.
// Anything that cannot be asked counts as slow, which only costs speed.
//
//   if (storage_reads_in_parallel(path)) start_more_readers();
#pragma once

#include <string>

namespace velmo {

// True when the file's storage has no seek penalty; false when it has one or
// when nothing can be learnt about it (no such file, no drive letter, ...).
bool storage_reads_in_parallel(const std::string& path);

}  // namespace velmo
