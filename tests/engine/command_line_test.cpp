// The engine as a process: exit codes, standard output and the exact
// standard-error bytes of the command line and request failures.
#include <gtest/gtest.h>

#include "engine/commands.h"
#include "support/run_process.h"

namespace velmo {
namespace {

using test::run_process;

// One failing call: the arguments after the program name, the bytes on standard input and the full
// standard error. An empty err does not mean silence; it has the loop check only the start of the
// usage line and its end.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string err;
};

TEST(CommandLine, FailuresAreOneErrorLine) {
  // 1e999 overflows a double to infinity, which is refused. The stray NUL needs its length of 3,
  // or the string would end before the brace. 200,000 open brackets check that nesting is refused
  // with an error line instead of using up the stack. An object for clips counts as no clips, and
  // an extra argument after --stdin is ignored.
  const Case cases[] = {
      {"no command", {}, "", ""},
      {"sync without --stdin", {"sync"}, "", "ERROR usage: velmo sync --stdin\r\n"},
      {"sync with -stdin", {"sync", "-stdin"}, "", "ERROR usage: velmo sync --stdin\r\n"},
      {"upper-case command",
       {"SYNC", "--stdin"},
       "",
       "ERROR Unknown command SYNC. The command to use is: velmo sync --stdin\r\n"},
      {"a people's command mistyped",
       {"alig"},
       "",
       "ERROR Unknown command alig. Did you mean velmo align? (velmo help lists the commands; the panel's "
       "command is velmo sync --stdin)\r\n"},
      {"faces",
       {"faces", "x"},
       "",
       "ERROR Analyze faces is coming soon on Windows. Make auto cut works without it.\r\n"},
      {"empty input", {"sync", "--stdin"}, "", "ERROR Bad sync request\r\n"},
      {"truncated JSON", {"sync", "--stdin"}, R"({"clips":[{"id":"a")", "ERROR Bad sync request\r\n"},
      {"deep nesting", {"sync", "--stdin"}, std::string(200000, '['), "ERROR Bad sync request\r\n"},
      {"stray NUL", {"sync", "--stdin"}, std::string("\0{}", 3), "ERROR Bad sync request\r\n"},
      {"infinite option",
       {"sync", "--stdin"},
       R"({"clips":[{"id":"a","path":"a.wav","device":"d"}],"options":{"sessionGap":1e999}})",
       "ERROR Bad sync request\r\n"},
      {"no clips", {"sync", "--stdin"}, R"({"clips":[]})", "ERROR No clips were given to sync.\r\n"},
      {"no clips with CR LF and extra args",
       {"sync", "--stdin", "extra"},
       "{\r\n\"clips\" : {}\r\n}\r\n",
       "ERROR No clips were given to sync.\r\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{VELMO_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto r = run_process(argv, c.input);
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    if (c.err.empty()) {
      EXPECT_EQ(r.err.rfind("ERROR usage: velmo sync --stdin", 0), 0u) << c.name << ": " << r.err;
      // The first line break must also be the last two bytes, so exactly one line was written.
      EXPECT_EQ(r.err.find("\r\n"), r.err.size() - 2) << c.name;
    } else {
      EXPECT_EQ(r.err, c.err) << c.name;
    }
  }
}

TEST(CommandLine, VersionProbeExitsZeroWithoutInput) {
  const auto r = run_process({VELMO_BINARY, "version"});
  EXPECT_EQ(r.exitCode, 0);
  // The version ends in a plain line feed, unlike the error lines, which end in CR LF.
  EXPECT_EQ(r.out, "velmo 1.0.0\n");
  EXPECT_EQ(r.err, "");
}

TEST(CommandLine, HelpListsTheCommandsAndExitsZero) {
  // Each command is looked for with two leading spaces, so a mention inside an ordinary sentence
  // of the help doesn't count.
  for (const char* word : {"help", "--help", "-h"}) {
    const auto r = run_process({VELMO_BINARY, word});
    EXPECT_EQ(r.exitCode, 0) << word;
    EXPECT_EQ(r.err, "") << word;
    // Every command the engine dispatches and means people to see.
    for (const std::string& command : listed_commands())
      EXPECT_NE(r.out.find("  velmo " + command), std::string::npos) << word << " does not name " << command;
  }
  const auto align = run_process({VELMO_BINARY, "align", "--help"});
  EXPECT_EQ(align.exitCode, 0);
  for (const char* part :
       {"--out", "--min-score", "--device-by", "--no-refine", "--json", "Exit codes: 0", "mxf", "DCIM"})
    EXPECT_NE(align.out.find(part), std::string::npos) << part;
  // `velmo help COMMAND` is the command's own help.
  EXPECT_EQ(run_process({VELMO_BINARY, "help", "align"}).out, align.out);
  const auto exportHelp = run_process({VELMO_BINARY, "help", "export"});
  EXPECT_EQ(exportHelp.out, run_process({VELMO_BINARY, "export", "--help"}).out);
  EXPECT_NE(exportHelp.out.find("--to"), std::string::npos);
}

TEST(CommandLine, LargeInputInSmallPiecesIsReadToTheEnd) {
  // Megabytes of padding after a complete value are ignored, however they arrive.
  const std::string request = R"({"clips":[]})" + std::string(3 << 20, ' ');
  test::ProcessOptions pieces;
  // The request is 12 bytes plus 3 MiB of spaces, so it arrives in about 3,146 pieces. The
  // no-clips error shows that the value was parsed and the padding accepted; otherwise the answer
  // would be Bad sync request.
  pieces.writeChunk = 1000;
  const auto r = run_process({VELMO_BINARY, "sync", "--stdin"}, request, pieces);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "ERROR No clips were given to sync.\r\n");
}

}  // namespace
}  // namespace velmo
