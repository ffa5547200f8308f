/*
 * Numbers and announces each clip through a shared counter, then stores its audio at the clip's
 * own index, so workers with separate indices lock only for the error text.
 */
#include "media/reading_worker.h"

#include <utility>

#include "engine/stderr_channels.h"
#include "media/clip_reader.h"
#include "platform/media_platform.h"

namespace velmo {

std::string file_name_of(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

void reading_worker(ReadingWorkerBlock block) {
  // The platform decoder behind read_clip needs its per-thread set-up.
  begin_media_thread();
  for (const std::uint64_t i : block.clipIndices) {
    // fetch_add returns the count before adding, so the first read shows 1 and no two workers
    // share a number.
    const std::int32_t k = block.progress->fetch_add(1) + 1;
    const std::string& path = (*block.clips)[i].path;
    report_progress("Reading audio " + std::to_string(k) + " of " + std::to_string(block.clipCount) + ": " +
                    file_name_of(path));
    try {
      (*block.audio)[i] = read_clip(path);
    } catch (const ClipReadError& failure) {
      std::lock_guard<std::mutex> hold(*block.errorLock);
      // Testing and assigning under one lock keeps a later failure from replacing a stored
      // message.
      if (block.firstError->empty()) *block.firstError = failure.message;
    }
  }
  end_media_thread();
}

}  // namespace velmo
