// The one way this program runs work on several threads: a number of
// workers, the calling thread one of them, joined before the call returns.
// A worker whose thread cannot be had runs on the calling thread instead, so
// the work gets done on fewer processors rather than not at all. The first
// exception a worker throws is rethrown to the caller once every worker has
// stopped; the hand-out of items stops as soon as one is thrown.
//
// What comes out must not depend on which worker ran what: each worker
// writes only the slots of the items it takes.
//
//   share_items(0, clips.size(), workers, [&](WorkItems& items) {
//     Scratch scratch;  // one per worker
//     for (std::uint64_t i; items.next(i);) results[i] = work(i, scratch);
//   });
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace velmo {

// Runs worker(w) for w = 0 .. workers - 1 (none when workers < 1), worker 0
// on the calling thread and the others on threads of their own.
void run_workers(int workers, const std::function<void(int worker)>& worker);

// Hands out the items of a range, each once, in rising order.
class WorkItems {
 public:
  WorkItems(std::uint64_t begin, std::uint64_t end) : next_(begin), end_(end) {}
  // The next item, false when there is none left or a worker has failed.
  bool next(std::uint64_t& item) {
    if (stopped_.load()) return false;
    item = next_.fetch_add(1);
    return item < end_;
  }
  void stop() { stopped_.store(true); }

 private:
  std::atomic<std::uint64_t> next_;
  const std::uint64_t end_;
  std::atomic<bool> stopped_{false};
};

// Runs worker(items) on `workers` workers (at least one) sharing the items
// [begin, end).
void share_items(std::uint64_t begin, std::uint64_t end, int workers,
                 const std::function<void(WorkItems& items)>& worker);

// Runs body(begin, end) over [0, count) cut into up to `parts` consecutive
// ranges, a worker each: for large tables whose entries are independent.
void for_ranges_in_parallel(std::uint64_t count, int parts,
                            const std::function<void(std::uint64_t, std::uint64_t)>& body);

}  // namespace velmo
