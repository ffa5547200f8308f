/*
 * Runs a function on several threads and waits for all of them, the calling thread doing a share.
 * The item and range forms both build on run_workers, which collects the first exception under a
 * lock.
 */
#include "platform/worker_pool.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace velmo {

void run_workers(int workers, const std::function<void(int worker)>& worker) {
  std::mutex failureLock;
  std::exception_ptr failure;
  const auto guarded = [&](int w) {
    try {
      worker(w);
    } catch (...) {
      std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };

  std::vector<std::thread> threads;
  std::vector<int> unstarted;
  for (int w = 1; w < workers; ++w) {
    try {
      threads.emplace_back(guarded, w);
    } catch (const std::system_error&) {
      // These run later on the calling thread, one after another, so workers must not wait for
      // each other.
      unstarted.push_back(w);
    }
  }
  if (workers >= 1) guarded(0);
  for (const int w : unstarted) guarded(w);
  // Joining comes before the rethrow: destroying a thread that is still joinable ends the process.
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

void share_items(std::uint64_t begin, std::uint64_t end, int workers,
                 const std::function<void(WorkItems& items)>& worker) {
  WorkItems items(begin, end);
  run_workers(workers > 1 ? workers : 1, [&](int) {
    try {
      worker(items);
    } catch (...) {
      // Other workers finish the item they hold and get false from their next request.
      items.stop();
      throw;
    }
  });
}

void for_ranges_in_parallel(std::uint64_t count, int parts,
                            const std::function<void(std::uint64_t, std::uint64_t)>& body) {
  const std::uint64_t n = parts > 1 ? static_cast<std::uint64_t>(parts) : 1;
  run_workers(static_cast<int>(n), [&](int part) {
    const std::uint64_t p = static_cast<std::uint64_t>(part);
    // Each range ends where the next begins: 10 entries in 3 parts give 0-3, 3-6 and 6-10. With
    // fewer entries than parts some ranges are empty.
    body(count * p / n, count * (p + 1) / n);
  });
}

}  // namespace velmo
