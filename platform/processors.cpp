/*
 * Counts the processors open to this process, ending at 1 when nothing usable is reported.
 */
#include "platform/processors.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <unistd.h>
#endif

namespace velmo {

int active_processor_count() {
#ifdef _WIN32
  const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count > 0 ? static_cast<int>(count) : 1;
#else
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  // Reached when the affinity call fails, as it can when the kernel's mask is larger than
  // cpu_set_t.
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
#endif
}

}  // namespace velmo
