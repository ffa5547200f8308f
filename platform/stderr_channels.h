// The engine's three kinds of standard-error line, kept apart by one lock.
//
// ERROR lines end the process (fatal_error), PROGRESS lines report long work
// (report_progress), and debug lines go out bare (write_stderr_line). The
// lock is held for exactly one line's write and flush and is always the
// innermost lock: callers may hold their own lock around these calls.
#pragma once

#include <string>

namespace velmo {

// One line (text as raw bytes, then CR LF) written and flushed under the
// process-wide standard-error lock. Safe from any thread.
void write_stderr_line(const std::string& text);

// "ERROR " + message, then exit code 1 through the normal process exit.
// Main thread only, while no worker thread of the run is alive.
[[noreturn]] void fatal_error(const std::string& message);

// "PROGRESS " + message. Safe from any thread.
void report_progress(const std::string& message);

// Whether the debug log is on: VELMO_DEBUG present in the environment, with
// any value, even an empty one.
bool debug_log_enabled();

}  // namespace velmo
