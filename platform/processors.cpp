#include "platform/processors.h"

#include <system_error>
#include <thread>
#include <vector>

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
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
#endif
}

void for_ranges_in_parallel(std::uint64_t count, int parts,
                            const std::function<void(std::uint64_t, std::uint64_t)>& body) {
  const std::uint64_t n = parts > 1 ? static_cast<std::uint64_t>(parts) : 1;
  std::vector<std::thread> threads;
  for (std::uint64_t p = 1; p < n; ++p) {
    const std::uint64_t begin = count * p / n, end = count * (p + 1) / n;
    try {
      threads.emplace_back(body, begin, end);
    } catch (const std::system_error&) {
      body(begin, end);
    }
  }
  body(0, count / n);
  for (std::thread& t : threads) t.join();
}

}  // namespace velmo
