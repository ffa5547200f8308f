#include "platform/stderr_channels.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/std_streams.h"

namespace velmo {
namespace {

// A function-local static is ready before its first use from any thread.
std::mutex& stderr_lock() {
  static std::mutex lock;
  return lock;
}

std::atomic<const ProgressSink*>& progress_sink() {
  static std::atomic<const ProgressSink*> sink{nullptr};
  return sink;
}

}  // namespace

void write_stderr_text(const std::string& text) {
  std::lock_guard<std::mutex> hold(stderr_lock());
  write_text(stderr, text);
  std::fflush(stderr);
}

void write_stderr_line(const std::string& text) {
  std::string line = text;
  line += kStderrLineEnd;
  std::lock_guard<std::mutex> hold(stderr_lock());
  write_text(stderr, line);
  std::fflush(stderr);
}

void fatal_error(const std::string& message) {
  write_stderr_line("ERROR " + message);
  std::exit(1);
}

void report_progress(const std::string& message) {
  if (const ProgressSink* sink = progress_sink().load()) {
    sink->show(sink->context, message);
    return;
  }
  write_stderr_line("PROGRESS " + message);
}

void set_progress_sink(const ProgressSink* sink) { progress_sink().store(sink); }

bool debug_log_enabled() { return std::getenv("VELMO_DEBUG") != nullptr; }

}  // namespace velmo
