/*
 * Runs one velmo command and turns its failures into one-line reports. run_engine installs the
 * terminate handler, then run_command looks argv[1] up in kCommands and passes the whole argument
 * array to the function found there. For sync, the request goes from standard input through the
 * JSON parser to run_sync, and the result document leaves as one write to standard output. A
 * SyncFailure is reported by the command itself, while other exceptions travel up to run_engine.
 */
#include "engine/commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/export_command.h"
#include "platform/stderr_channels.h"
#include "engine/align_command.h"
#include "engine/command_help.h"
#include "engine/sync_request_reader.h"
#include "json/json_reader.h"
#include "result/result_document.h"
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
    // With an element size of 1, got counts bytes, so a short last piece is appended at its true
    // length and zero bytes survive.
    text.append(block, got);
  }
  return text;
}

void write_stdout_line(std::string text) {
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stdout);
}

int run_sync_command(int argc, char** argv) {
  // argc is tested first because argv[2] may not exist; arguments after --stdin are ignored.
  if (argc < 3 || std::strcmp(argv[2], "--stdin") != 0) fatal_error("usage: velmo sync --stdin");
  const std::string text = read_all_stdin();
  JsonValue root;
  const bool parsed = parse_json(text, root);
  // parsed is passed on untested: text that is not JSON and JSON of the wrong shape both come back
  // as no request and share one message.
  const std::optional<SyncRequest> request = parse_sync_request(parsed, root);
  if (!request) fatal_error("Bad sync request");
  SyncResult result;
  try {
    result = run_sync(request->clips, request->options);
  } catch (const SyncFailure& failure) {
    fatal_error(failure.message);
  }
  write_stdout_line(result_document(result));
  return 0;
}

// Rethrows the stored exception so that the catch clauses can sort it by type. std::bad_alloc
// derives from std::exception, so its clause has to stay first.
std::string failure_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "Not enough memory for this run.";
  } catch (const std::exception& e) {
    return std::string("The engine stopped on an unexpected failure: ") + e.what();
  } catch (...) {
    return "The engine stopped on an unexpected failure.";
  }
}

// An exception that leaves a worker thread ends the process here: it still
// says why in one ERROR line. Other threads may be running, so the process
// ends without running static destructors.
[[noreturn]] void end_on_uncaught_exception() {
  const std::exception_ptr failure = std::current_exception();
  // The pointer is null when terminate was called with no exception in flight, and rethrowing a
  // null pointer is not allowed.
  write_stderr_line("ERROR " + (failure ? failure_text(failure) : std::string("The engine stopped.")));
  // std::_Exit need not flush stdio buffers, so output already written would otherwise be lost.
  std::fflush(stdout);
  std::_Exit(1);
}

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

// An entry with listed false still runs: the help aliases stay out of the list, and faces answers
// with its own message instead of "Unknown command". listed_commands keeps this order.
const Command kCommands[] = {
    {"sync", run_sync_command, true},     {"align", run_align_command, true},
    {"export", run_export_command, true}, {"version", run_version, true},
    {"help", run_help_command, true},     {"--help", run_help_command, false},
    {"-h", run_help_command, false},      {"faces", run_faces, false},
};

int run_command(int argc, char** argv) {
  if (argc < 2) fatal_error(kUsage);
  const std::string command = argv[1];
  for (const Command& c : kCommands)
    if (command == c.name) return c.run(argc, argv);
  const std::string meant = command_meant(command);
  if (!meant.empty())
    fatal_error("Unknown command " + command + ". Did you mean velmo " + meant +
                "? (velmo help lists the commands; the panel's command is velmo sync --stdin)");
  fatal_error("Unknown command " + command + ". The command to use is: velmo sync --stdin");
}

}  // namespace

std::vector<std::string> listed_commands() {
  std::vector<std::string> names;
  for (const Command& c : kCommands)
    if (c.listed) names.push_back(c.name);
  return names;
}

int run_engine(int argc, char** argv) {
  // Set before a command can start threads, since the try block below catches only what is thrown
  // on this thread.
  std::set_terminate(end_on_uncaught_exception);
  try {
    return run_command(argc, argv);
  } catch (...) {
    fatal_error(failure_text(std::current_exception()));
  }
}

}  // namespace velmo
