#include "platform/storage_speed.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <cstdio>

#include "platform/file.h"

namespace velmo {
namespace {

// "0" or "1" from a queue/rotational file; -1 when it cannot be read.
int read_rotational(const std::string& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return -1;
  const int c = std::fgetc(f);
  std::fclose(f);
  return c == '0' ? 0 : c == '1' ? 1 : -1;
}

}  // namespace

bool storage_reads_in_parallel(const std::string& path) {
  std::uint64_t id = 0;
  if (!file_device_id(path, id)) return false;
  const dev_t dev = static_cast<dev_t>(id);
  const std::string device =
      "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
  struct stat node;
  // No block device behind the file system: memory or virtual storage.
  if (stat(device.c_str(), &node) != 0) return true;
  int rotational = read_rotational(device + "/queue/rotational");
  // A partition has no queue of its own; its disk (the parent node) has.
  if (rotational < 0) rotational = read_rotational(device + "/../queue/rotational");
  return rotational == 0;
}

}  // namespace velmo
