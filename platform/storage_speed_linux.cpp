#include "platform/storage_speed.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>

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
  struct stat status;
  if (path.empty() || path.find('\0') != std::string::npos || stat(path.c_str(), &status) != 0) return false;
  const std::string device = "/sys/dev/block/" + std::to_string(major(status.st_dev)) + ":" +
                             std::to_string(minor(status.st_dev));
  struct stat node;
  // No block device behind the file system: memory or virtual storage.
  if (stat(device.c_str(), &node) != 0) return true;
  int rotational = read_rotational(device + "/queue/rotational");
  // A partition has no queue of its own; its disk (the parent node) has.
  if (rotational < 0) rotational = read_rotational(device + "/../queue/rotational");
  return rotational == 0;
}

}  // namespace velmo
