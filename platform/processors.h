// The number of processors this process may run on, for sizing worker
// pools, and a way to spread a large fill over several of them.
#pragma once

#include <cstdint>
#include <functional>

namespace velmo {

// Active processors across all processor groups (Windows) or in this
// process's affinity mask (Linux); at least 1.
int active_processor_count();

// Runs body(begin, end) over [0, count) cut into up to `parts` consecutive
// ranges, one a thread, the first on the caller's thread; a range whose
// thread cannot be had runs on the caller's thread as well. For large
// tables whose entries are independent of one another.
void for_ranges_in_parallel(std::uint64_t count, int parts,
                            const std::function<void(std::uint64_t, std::uint64_t)>& body);

}  // namespace velmo
