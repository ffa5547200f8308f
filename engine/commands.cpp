#include "engine/commands.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "engine/export_command.h"
#include "platform/stderr_channels.h"
#include "engine/align_command.h"
#include "engine/command_help.h"
#include "engine/sync_request.h"
#include "json/json_reader.h"
#include "timeline/sync_pipeline.h"

#ifndef VELMO_VERSION
#define VELMO_VERSION "0.0.0"
#endif

namespace velmo {
namespace {

const char kUsage[] =
    "usage: velmo sync --stdin (reads a sync request on standard input); "
    "velmo version (checks that the engine starts)";

// The whole of standard input, read in 64 KiB pieces until a read returns
// nothing: the panel closes its end of the pipe when the request is complete.
std::string read_all_stdin() {
  std::string text;
  char block[65536];
  for (;;) {
    const std::size_t got = std::fread(block, 1, sizeof block, stdin);
    if (got == 0) break;
    text.append(block, got);
  }
  return text;
}

void write_stdout_line(std::string text) {
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stdout);
}

int run_sync_command(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[2], "--stdin") != 0) fatal_error("usage: velmo sync --stdin");
  const std::string text = read_all_stdin();
  JsonValue root;
  const bool parsed = parse_json(text, root);
  const std::optional<SyncRequest> request = parse_sync_request(parsed, root);
  if (!request) fatal_error("Bad sync request");
  std::string document;
  try {
    document = run_sync(request->clips, request->options);
  } catch (const SyncFailure& failure) {
    fatal_error(failure.message);
  }
  write_stdout_line(std::move(document));
  return 0;
}

}  // namespace

int run_engine(int argc, char** argv) {
  if (argc < 2) fatal_error(kUsage);
  const std::string command = argv[1];
  if (command == "sync") return run_sync_command(argc, argv);
  if (command == "export") return run_export_command(argc, argv);
  if (command == "align") return run_align_command(argc, argv);
  if (command == "help" || command == "--help" || command == "-h") return print_command_help();
  if (command == "faces")
    fatal_error("Analyze faces is coming soon on Windows. Make auto cut works without it.");
  if (command == "version") {
    write_stdout_line("velmo " VELMO_VERSION);
    return 0;
  }
  fatal_error("Unknown command " + command + ". The command to use is: velmo sync --stdin");
}

}  // namespace velmo
