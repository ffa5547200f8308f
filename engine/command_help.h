// `velmo help [COMMAND]`, `velmo --help` and `velmo -h`: the commands, or one
// command's own help, on standard output; and the people's command a
// mistyped word was meant to be.
#pragma once

#include <string>

namespace velmo {

// argv[0] is the program, argv[1] "help" (or --help, -h); argv[2], when
// present, names the command whose help to print.
int run_help_command(int argc, char** argv);

// The people's command (align, export, help) within two typing mistakes of
// word, or an empty text.
std::string command_meant(const std::string& word);

}  // namespace velmo
