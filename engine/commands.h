// The engine's command line: the command table and the sync command's
// stream handling. Returns the process exit code (0) or ends the process
// through fatal_error (1). No exception ends the process without an ERROR
// line: those that reach the top, or leave a worker thread, are reported.
#pragma once

#include <string>
#include <vector>

namespace velmo {

int run_engine(int argc, char** argv);

// The commands that velmo help names, as they are typed.
std::vector<std::string> listed_commands();

}  // namespace velmo
