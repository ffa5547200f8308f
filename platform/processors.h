// The number of processors this process may run on, for sizing worker
// pools (platform/worker_pool.h).
#pragma once

namespace velmo {

// Active processors across all processor groups (Windows) or in this
// process's affinity mask (Linux); at least 1.
int active_processor_count();

}  // namespace velmo
