// The engine's three kinds of standard-error line, kept apart by one lock.
//
// ERROR lines end the process (fatal_error), PROGRESS lines report long work
// (platform/progress.h), and debug lines go out bare (write_stderr_line). The
// lock is held for exactly one line's write and flush and is always the
// innermost lock: callers may hold their own lock around these calls.
#pragma once

#include <string>

namespace velmo {

// One line (text as raw bytes, then CR LF) written and flushed under the
// process-wide standard-error lock. Safe from any thread.
void write_stderr_line(const std::string& text);

// "ERROR " + message, then exit code 1 through the normal process exit.
// The front end's (engine/) alone, on the main thread while no worker
// thread is alive: the pipeline hands its failures back instead.
[[noreturn]] void fatal_error(const std::string& message);

// The bytes as they are, without a line end, written and flushed under the
// standard-error lock: for a display that rewrites its own line.
void write_stderr_text(const std::string& text);

// Whether the debug log is on: VELMO_DEBUG present in the environment, with
// any value, even an empty one.
bool debug_log_enabled();

}  // namespace velmo
