/*
 * Prints the command list or one command's own help, and guesses which command a mistyped word
 * meant. The guess compares the lowercased word with a short list of names by edit distance, while
 * the help command accepts exact names only.
 */
#include "engine/command_help.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/align_command.h"
#include "engine/export_command.h"
#include "platform/stderr_channels.h"

namespace velmo {
namespace {

const char kCommands[] =
    "velmo lines up the clips of a multi-camera shoot by their sound.\n"
    "\n"
    "Commands:\n"
    "  velmo align PATH... [options]  sync the media files in folders and cards: prints a table with\n"
    "                                 how every clip was placed, writes request.json, result.json,\n"
    "                                 report.html and timelines for editors (velmo help align)\n"
    "  velmo export RESULT REQUEST    timelines for editors (xmeml, .otio, .mlt) from a result and\n"
    "                                 its request (velmo help export)\n"
    "  velmo sync --stdin             the editing panel's command: a JSON request on standard input,\n"
    "                                 one JSON result line on standard output\n"
    "  velmo version                  prints the version and exits 0\n"
    "  velmo help [COMMAND]           this text, or the command's own help\n";

const char* const kPeoplesCommands[] = {"align", "export", "help"};

// Edits (insert, delete, replace, swap two neighbours) from a to b.
std::size_t typing_distance(const std::string& a, const std::string& b) {
  // d[i][j] is the cost of turning the first i bytes of a into the first j bytes of b. The first
  // row and column are pure inserts and deletes, which also covers empty words.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      // Swapped neighbours cost one edit instead of two: algin is 1 away from align.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string command_meant(const std::string& word) {
  std::string lowered = word;
  for (char& ch : lowered)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  // The first name within two edits is returned, even if a later one is nearer, so the order of
  // the list matters. An exact name has distance 0 and returns itself.
  for (const char* command : kPeoplesCommands)
    if (typing_distance(lowered, command) <= 2) return command;
  return "";
}

int run_help_command(int argc, char** argv) {
  if (argc < 3) {
    std::fputs(kCommands, stdout);
    return 0;
  }
  const std::string command = argv[2];
  if (command == "align" || command == "export") {
    std::fputs((command == "align" ? align_command_help() : export_command_help()).c_str(), stdout);
    return 0;
  }
  // These have no help text of their own, so the command list, which describes them, is printed
  // instead.
  if (command == "sync" || command == "version" || command == "help") {
    std::fputs(kCommands, stdout);
    return 0;
  }
  fatal_error("There is no command " + command + "; velmo help lists the commands");
}

}  // namespace velmo
