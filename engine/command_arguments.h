// The arguments of a people's command (align, export) parsed by CLI11 from
// the UTF-8 command line, the same way for every command.
//
//   if (const std::optional<int> code = parse_command_arguments(app, argc, argv, "align")) return *code;
#pragma once

#include <CLI/CLI.hpp>

#include <optional>

namespace velmo {

// Parses the arguments after "velmo COMMAND" into app. Returns the exit code
// when the command should end at once (help was asked for and printed); a
// usage error ends the process with one ERROR line naming COMMAND's --help.
std::optional<int> parse_command_arguments(CLI::App& app, int argc, char** argv, const char* command);

}  // namespace velmo
