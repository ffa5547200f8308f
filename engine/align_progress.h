// Progress for a person at a terminal: the run's PROGRESS messages shown as
// one line that rewrites itself, with the stage, how far it is in percent
// and, once there is enough to go by, the time left. When standard error is
// not a terminal nothing changes: the messages stay PROGRESS lines.
//
//   TerminalProgress progress;   // shows from here on
//   run_sync_keep_going(...);
//   progress.finish();           // ends the line; the table follows
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/stderr_channels.h"

namespace velmo {

class TerminalProgress {
 public:
  TerminalProgress();  // takes the progress messages when standard error is a terminal
  ~TerminalProgress();
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  // Leaves the line as it stands, moves to the next and gives the messages back.
  void finish();

  // The line for one message; elapsedNs: since the message's stage began.
  static std::string line_for(const std::string& message, std::int64_t elapsedNs);

 private:
  static void show(void* self, const std::string& message);

  ProgressSink sink_{&TerminalProgress::show, this};
  bool active_ = false;
  std::mutex lock_;  // guards the fields below; taken inside the pipeline's own locks
  std::string stage_;
  std::int64_t stageStartNs_ = 0;
  std::size_t shownWidth_ = 0;
};

}  // namespace velmo
