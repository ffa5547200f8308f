// The body of one reading thread: reads the clips of one storage volume, one
// after another, into the run's audio table. Each clip is announced with a
// PROGRESS line numbered across all reading threads; a failed read leaves
// its entry empty, keeps the run's first failure message and goes on, so
// that every clip is read before the run reports the failure.
//
//   std::thread t(reading_worker, ReadingWorkerBlock{indices, &count, n, &clips, &audio, &lock, &error});
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sync_request.h"
#include "media/clip_audio.h"

namespace velmo {

struct ReadingWorkerBlock {
  std::vector<std::uint64_t> clipIndices;  // the worker's own copy, request order
  std::atomic<std::int32_t>* progress;     // shared: reads begun so far, all workers
  std::uint64_t clipCount;                 // clips in the request
  const std::vector<ClipInput>* clips;     // borrowed, read only
  std::vector<ClipAudio>* audio;           // borrowed; only this group's entries are written
  std::mutex* errorLock;                   // guards firstError
  std::string* firstError;                 // empty until a read fails
};

// Reads every clip of the block, whatever fails, and returns.
void reading_worker(ReadingWorkerBlock block);

// The part of a path after its last slash or backslash (the whole path when
// it has neither), as shown in the reading progress line.
std::string file_name_of(const std::string& path);

}  // namespace velmo
