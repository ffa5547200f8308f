// `velmo align PATH... [--out DIR] [--min-score N] [--device-by folder|file]
// [--export LIST] [--no-refine] [--json]`: syncs a shoot's folders and
// cards for a person. Finds the media files, syncs every file that can be
// read through the same pipeline as `velmo sync --stdin` (refined mode
// unless --no-refine), writes request.json, result.json, report.html and
// the timelines for editors as one set, and prints a table with how every
// clip was placed and why (--json: the document and the files left out).
// Returns 0, 1 or 3 (see kAlignAllPlaced and its neighbours).
#pragma once

#include <string>

namespace velmo {

// argv[0] is the program, argv[1] "align".
int run_align_command(int argc, char** argv);

// What `velmo align --help` prints.
std::string align_command_help();

}  // namespace velmo
