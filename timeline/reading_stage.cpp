#include "timeline/reading_stage.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "media/reading_worker.h"
#include "timeline/reading_groups.h"

namespace velmo {

ReadingOutcome read_all_clips(const std::vector<ClipInput>& clips) {
  ReadingOutcome outcome;
  outcome.audio.resize(clips.size());
  std::atomic<std::int32_t> progress{0};
  std::mutex errorLock;

  std::vector<std::thread> readers;
  for (const auto& [key, indices] : group_by_volume(clips))
    readers.emplace_back(reading_worker, ReadingWorkerBlock{indices, &progress, clips.size(), &clips,
                                                            &outcome.audio, &errorLock, &outcome.firstError});
  for (std::thread& t : readers) t.join();
  return outcome;
}

}  // namespace velmo
