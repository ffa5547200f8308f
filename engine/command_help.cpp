#include "engine/command_help.h"

#include <cstdio>

namespace velmo {

int print_command_help() {
  std::fputs(
      "velmo lines up the clips of a multi-camera shoot by their sound.\n"
      "\n"
      "Commands:\n"
      "  velmo align PATH... [options]  sync the media files in folders: prints a table with a reason\n"
      "                                 for every clip that is not synced, writes request.json,\n"
      "                                 result.json and report.html (see velmo align --help)\n"
      "  velmo sync --stdin             the editing panel's command: a JSON request on standard input,\n"
      "                                 one JSON result line on standard output\n"
      "  velmo version                  prints the version and exits 0\n"
      "  velmo help, --help, -h         this text\n",
      stdout);
  return 0;
}

}  // namespace velmo
