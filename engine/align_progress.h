// Progress for a person at a terminal: the run's progress events shown as
// one line that rewrites itself, with the stage, how far it is in percent
// and, once there is enough to go by, the time left. When standard error is
// not a terminal nothing changes: the events stay PROGRESS lines.
//
//   TerminalProgress progress;   // shows from here on
//   run_sync_keep_going(...);
//   progress.finish();           // ends the line; the table follows
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/progress.h"

namespace velmo {

class TerminalProgress {
 public:
  TerminalProgress();  // takes the progress events when standard error is a terminal
  ~TerminalProgress();
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  // Leaves the line as it stands, moves to the next and gives the events back.
  void finish();

  // The line for one event; elapsedNs: since the event's stage began.
  static std::string line_for(const ProgressEvent& event, std::int64_t elapsedNs);

 private:
  static void show(void* self, const ProgressEvent& event);

  ProgressSink sink_{&TerminalProgress::show, this};
  bool active_ = false;
  std::mutex lock_;  // guards the fields below; taken inside the pipeline's own locks
  std::optional<ProgressStage> stage_;
  std::int64_t stageStartNs_ = 0;
  std::size_t shownWidth_ = 0;
};

}  // namespace velmo
