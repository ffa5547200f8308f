// `velmo export RESULT.json REQUEST.json --to xml,otio,mlt,kdenlive [--out DIR]`:
// timelines for editors from a sync that has already run. Prints the files
// written, one per line; fails through fatal_error with the reason.
#pragma once

#include <string>

namespace velmo {

// argv[0] is the program, argv[1] "export"; on Windows the arguments are
// read again from the wide command line, so any file name works.
int run_export_command(int argc, char** argv);

// What `velmo export --help` prints.
std::string export_command_help();

}  // namespace velmo
