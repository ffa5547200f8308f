/*
 * Checks that work shared between threads is done exactly once and that exceptions get out. The
 * first two tests count visits per index, so a skipped or repeated item shows as a wrong count.
 * The last one throws inside a worker and looks at what the caller and the other workers see.
 */
#include "platform/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmo {
namespace {

TEST(WorkerPool, HandsOutEveryItemOnceWhateverTheWorkerCount) {
  // With 0 workers the items must still all be taken.
  for (const int workers : {0, 1, 3, 8}) {
    std::vector<int> taken(1000, 0);
    share_items(10, 1000, workers, [&](WorkItems& items) {
      for (std::uint64_t i = 0; items.next(i);) ++taken[i];
    });
    // The range starts at 10, so slots 0 to 9 must stay untouched.
    for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], i < 10 ? 0 : 1) << workers << " " << i;
  }
}

TEST(WorkerPool, RangesCoverTheTableOnceInConsecutivePieces) {
  for (const int parts : {1, 3, 7}) {
    // 101 divides evenly by neither 3 nor 7, so the pieces differ in length.
    std::vector<int> filled(101, 0);
    for_ranges_in_parallel(filled.size(), parts, [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t i = begin; i < end; ++i) ++filled[i];
    });
    for (const int f : filled) EXPECT_EQ(f, 1) << parts;
  }
}

// A worker's exception reaches the caller after every worker has stopped,
// and the items not yet handed out are left alone.
TEST(WorkerPool, FirstExceptionReachesTheCallerAndStopsTheHandOut) {
  constexpr std::uint64_t kItems = 2000;
  std::atomic<std::uint64_t> taken{0};
  const auto run = [&] {
    share_items(0, kItems, 4, [&](WorkItems& items) {
      for (std::uint64_t i = 0; items.next(i);) {
        ++taken;
        if (i == 5) throw std::runtime_error("item 5");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  };
  EXPECT_THROW(run(), std::runtime_error);
  EXPECT_LT(taken.load(), kItems / 2);

  std::atomic<int> finished{0};
  EXPECT_THROW(run_workers(3,
                           [&](int w) {
                             if (w == 1) throw std::logic_error("worker 1");
                             ++finished;
                           }),
               std::logic_error);
  // Workers 0 and 2 finish although worker 1 throws.
  EXPECT_EQ(finished.load(), 2);
}

}  // namespace
}  // namespace velmo
