// `velmo align PATH... [--out DIR] [--min-score N] [--device-by folder|file]
// [--no-refine] [--json]`: syncs a shoot's folders for a person. Finds the
// media files, writes request.json, syncs every file that can be read
// through the same pipeline as `velmo sync --stdin` (refined mode unless
// --no-refine), writes result.json and report.html, and prints a table with
// a reason for every clip that is not synced (--json: the document only).
// Returns 0, 1 or 3 (see kAlignAllPlaced and its neighbours).
#pragma once

namespace velmo {

// argv[0] is the program, argv[1] "align".
int run_align_command(int argc, char** argv);

}  // namespace velmo
