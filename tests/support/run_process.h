// Runs a program as a separate process for end-to-end tests: feeds its
// standard input, collects standard output and standard error byte for byte,
// and returns its exit code.
//
//   ProcessResult r = run_process({VELMO_BINARY, "sync", "--stdin"}, request);
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velmo::test {

struct ProcessResult {
  int exitCode = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::vector<std::pair<std::string, std::string>> setEnv;  // added or replaced
  std::vector<std::string> unsetEnv;
  std::size_t writeChunk = 0;    // 0: standard input in one piece; else pieces of this size
  std::string workingDirectory;  // empty: the test's own
};

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input = "",
                          const ProcessOptions& options = {});

}  // namespace velmo::test
