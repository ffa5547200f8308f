// The command line as UTF-8 texts. On Windows the C runtime hands main() its
// arguments in the system's ANSI code page, which cannot hold every file
// name; the wide command line can, so it is read and converted instead.
// Elsewhere the bytes of argv are taken as they are.
//
//   std::vector<std::string> args = utf8_arguments(argc, argv);  // args[0]: the program
#pragma once

#include <string>
#include <vector>

namespace velmo {

std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace velmo
