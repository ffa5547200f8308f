#include "engine/commands.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/export_command.h"
#include "platform/stderr_channels.h"
#include "engine/align_command.h"
#include "engine/command_help.h"
#include "engine/sync_request_reader.h"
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

int run_help(int, char**) { return print_command_help(); }

int run_version(int, char**) {
  write_stdout_line("velmo " VELMO_VERSION);
  return 0;
}

int run_faces(int, char**) {
  fatal_error("Analyze faces is coming soon on Windows. Make auto cut works without it.");
}

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  bool listed;  // named by velmo help
};

const Command kCommands[] = {
    {"sync", run_sync_command, true},
    {"align", run_align_command, true},
    {"export", run_export_command, true},
    {"version", run_version, true},
    {"help", run_help, true},
    {"--help", run_help, false},
    {"-h", run_help, false},
    {"faces", run_faces, false},
};

}  // namespace

std::vector<std::string> listed_commands() {
  std::vector<std::string> names;
  for (const Command& c : kCommands)
    if (c.listed) names.push_back(c.name);
  return names;
}

int run_engine(int argc, char** argv) {
  if (argc < 2) fatal_error(kUsage);
  const std::string command = argv[1];
  for (const Command& c : kCommands)
    if (command == c.name) return c.run(argc, argv);
  fatal_error("Unknown command " + command + ". The command to use is: velmo sync --stdin");
}

}  // namespace velmo
