#include "timeline/sync_pipeline.h"

#include "engine/stderr_channels.h"

namespace velmo {

std::string run_sync(const std::vector<ClipInput>& clips, const SyncOptions& options) {
  (void)options;
  if (clips.empty()) fatal_error("No clips were given to sync.");
  fatal_error("Syncing is not available in this build yet.");
}

}  // namespace velmo
