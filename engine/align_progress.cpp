/*
 * Draws progress events as a single terminal line that overwrites itself. While active, the object
 * is the process's progress sink: show receives each event, times its stage, builds the text with
 * line_for and pads it over the previous line. finish gives the sink back and ends the line; the
 * destructor calls it too, and a second call does nothing.
 */
#include "engine/align_progress.h"

#include <cstdio>

#include "engine/utf8_text.h"
#include "platform/std_streams.h"
#include "platform/stderr_channels.h"
#include "timeline/run_clock.h"

namespace velmo {

TerminalProgress::TerminalProgress() {
  if (!stderr_is_terminal()) return;
  active_ = true;
  set_progress_sink(&sink_);
}

TerminalProgress::~TerminalProgress() { finish(); }

void TerminalProgress::finish() {
  if (!active_) return;
  // Done before lock_ is taken: show takes lock_ inside the pipeline's locks, and holding it here
  // could reverse that order.
  set_progress_sink(nullptr);
  active_ = false;
  std::lock_guard<std::mutex> hold(lock_);
  if (shownWidth_ != 0) write_stderr_text("\n");
  shownWidth_ = 0;
}

std::string TerminalProgress::line_for(const ProgressEvent& event, std::int64_t elapsedNs) {
  std::string line = progress_text(event);
  // Without a total there is no fraction to show, and the division below would be by zero.
  if (event.total == 0) return line;
  line = shortened(line, 60);
  const double fraction = static_cast<double>(event.done) / static_cast<double>(event.total);
  char text[64];
  std::snprintf(text, sizeof text, "  %3.0f%%", fraction * 100.0);
  line += text;
  const double elapsed = static_cast<double>(elapsedNs) / 1e9;
  if (fraction > 0.0 && elapsed >= 1.0) {
    // Assumes the stage keeps its pace: 25% done after 10 s gives 10 * 0.75 / 0.25 = 30, shown as
    // "0:30".
    const long long left = static_cast<long long>(elapsed * (1.0 - fraction) / fraction + 0.5);
    std::snprintf(text, sizeof text, "  about %lld:%02lld left", left / 60, left % 60);
    line += text;
  }
  return line;
}

void TerminalProgress::show(void* self, const ProgressEvent& event) {
  TerminalProgress& p = *static_cast<TerminalProgress*>(self);
  std::lock_guard<std::mutex> hold(p.lock_);
  const std::int64_t now = monotonic_nanoseconds();
  if (event.stage != p.stage_) {
    p.stage_ = event.stage;
    p.stageStartNs_ = now;
  }
  const std::string line = line_for(event, now - p.stageStartNs_);
  const std::size_t width = character_count(line);
  // Spaces over what the last line left, since a console may not know the
  // escape that clears to the end of the line.
  std::string text = "\r" + line;
  if (width < p.shownWidth_) text += std::string(p.shownWidth_ - width, ' ');
  p.shownWidth_ = width;
  write_stderr_text(text);
}

}  // namespace velmo
