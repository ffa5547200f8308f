/*
 * Writes to standard error under one process-wide mutex, flushing before it is released so that
 * threads' lines do not mix. fatal_error sends its message the same way, then exits.
 */
#include "platform/stderr_channels.h"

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

}  // namespace

void write_stderr_text(const std::string& text) {
  std::lock_guard<std::mutex> hold(stderr_lock());
  write_text(stderr, text);
  std::fflush(stderr);
}

void write_stderr_line(const std::string& text) {
  // Joined before locking, so one write carries both text and line end.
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

bool debug_log_enabled() { return std::getenv("VELMO_DEBUG") != nullptr; }

}  // namespace velmo
