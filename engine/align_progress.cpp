#include "engine/align_progress.h"

#include <cstdio>

#include "engine/utf8_text.h"
#include "platform/std_streams.h"
#include "timeline/run_clock.h"

namespace velmo {
namespace {

// The stage of a message: its words before the first number.
std::string stage_of(const std::string& message) {
  const std::size_t digit = message.find_first_of("0123456789");
  return digit == std::string::npos ? message : message.substr(0, digit);
}

// "Reading audio 3 of 12: name" and "Matching 21 of 40": done and total.
bool counts_of(const std::string& message, long long& done, long long& total) {
  const std::size_t digit = message.find_first_of("0123456789");
  return digit != std::string::npos &&
         std::sscanf(message.c_str() + digit, "%lld of %lld", &done, &total) == 2 && total > 0;
}

}  // namespace

TerminalProgress::TerminalProgress() {
  if (!stderr_is_terminal()) return;
  active_ = true;
  set_progress_sink(&sink_);
}

TerminalProgress::~TerminalProgress() { finish(); }

void TerminalProgress::finish() {
  if (!active_) return;
  set_progress_sink(nullptr);
  active_ = false;
  std::lock_guard<std::mutex> hold(lock_);
  if (shownWidth_ != 0) write_stderr_text("\n");
  shownWidth_ = 0;
}

std::string TerminalProgress::line_for(const std::string& message, std::int64_t elapsedNs) {
  long long done = 0, total = 0;
  if (!counts_of(message, done, total)) return message;
  std::string line = shortened(message, 60);
  // A reading message announces the clip it starts: the ones before it are done.
  if (message.rfind("Reading", 0) == 0) --done;
  const double fraction = static_cast<double>(done) / static_cast<double>(total);
  char text[64];
  std::snprintf(text, sizeof text, "  %3.0f%%", fraction * 100.0);
  line += text;
  const double elapsed = static_cast<double>(elapsedNs) / 1e9;
  if (fraction > 0.0 && elapsed >= 1.0) {
    const long long left = static_cast<long long>(elapsed * (1.0 - fraction) / fraction + 0.5);
    std::snprintf(text, sizeof text, "  about %lld:%02lld left", left / 60, left % 60);
    line += text;
  }
  return line;
}

void TerminalProgress::show(void* self, const std::string& message) {
  TerminalProgress& p = *static_cast<TerminalProgress*>(self);
  std::lock_guard<std::mutex> hold(p.lock_);
  const std::int64_t now = monotonic_nanoseconds();
  const std::string stage = stage_of(message);
  if (stage != p.stage_) {
    p.stage_ = stage;
    p.stageStartNs_ = now;
  }
  const std::string line = line_for(message, now - p.stageStartNs_);
  const std::size_t width = character_count(line);
  // Spaces over what the last line left, since a console may not know the
  // escape that clears to the end of the line.
  std::string text = "\r" + line;
  if (width < p.shownWidth_) text += std::string(p.shownWidth_ - width, ' ');
  p.shownWidth_ = width;
  write_stderr_text(text);
}

}  // namespace velmo
