/*
 * Hands CLI11 the words after the command and turns its exceptions into an exit code or a fatal
 * error line.
 */
#include "engine/command_arguments.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/stderr_channels.h"

namespace velmo {

std::optional<int> parse_command_arguments(CLI::App& app, int argc, char** argv, const char* command) {
  // CLI11 takes the arguments after the command, last one first.
  std::vector<std::string> args = utf8_arguments(argc, argv);
  // Drops the program and command names, so argv must hold at least these two.
  args.erase(args.begin(), args.begin() + 2);
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    fatal_error(std::string(error.what()) + " (see velmo " + command + " --help)");
  }
  return std::nullopt;
}

}  // namespace velmo
