/*
 * Turns a finished sync into project files for editors. The arguments are parsed with CLI11, the
 * format list is checked, both documents are read and rebuilt into a SyncResult, and write_exports
 * renders and writes the files. Each failing step ends the command through fatal_error, so paths
 * are printed only once every file has been written.
 */
#include "engine/export_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/command_arguments.h"
#include "platform/stderr_channels.h"
#include "exports/export_files.h"
#include "platform/command_line.h"
#include "platform/std_streams.h"
#include "platform/whole_files.h"
#include "result/result_reader.h"

namespace velmo {
namespace {

const char kDescription[] =
    "Writes the timelines of a sync for editors: xml (xmeml 5, for editors that import it), "
    "otio (interchange JSON), mlt (a Shotcut project, playable with melt) and kdenlive (a "
    "Kdenlive project). One sequence per session; clips that were not synced go to a bin or file "
    "named Unsynced where the format has one.";

// "a/b.json" gives "a" and a bare "b.json" gives ".". For "/b.json" the slash itself is kept,
// because cutting before it would leave an empty folder.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string read_or_fail(const std::string& path) {
  std::string text;
  if (!read_whole_file(path, text)) fatal_error("Could not read " + path);
  return text;
}

struct ExportSettings {
  // capture_default_str shows formatList's value in the help, so it has to be set before describe
  // runs.
  std::string resultPath, requestPath, formatList = "xml,otio,mlt,kdenlive", outFolder;
};

// Shared by the help text and the real run, which keeps their options the same. CLI11 stores into
// the fields of s by reference, so s must still exist when the arguments are parsed.
void describe(CLI::App& app, ExportSettings& s) {
  app.add_option("RESULT", s.resultPath, "the result document of `velmo sync` (JSON)")->required();
  app.add_option("REQUEST", s.requestPath, "the request that result answers (JSON)")->required();
  app.add_option("--to", s.formatList, "formats to write, comma-separated: xml, otio, mlt, kdenlive")
      ->capture_default_str();
  app.add_option("--out", s.outFolder, "folder for the files (default: the folder of RESULT)");
}

}  // namespace

std::string export_command_help() {
  CLI::App app{kDescription, "velmo export"};
  ExportSettings settings;
  describe(app, settings);
  return app.help();
}

int run_export_command(int argc, char** argv) {
  CLI::App app{kDescription, "velmo export"};
  ExportSettings s;
  describe(app, s);
  if (const std::optional<int> code = parse_command_arguments(app, argc, argv, "export")) return *code;

  std::vector<ExportFormat> formats;
  std::string why;
  // Checked before any file is read, so a misspelt format is reported first and leaves nothing on
  // disk.
  if (!parse_export_formats(s.formatList, formats, why)) fatal_error(why);
  if (s.outFolder.empty()) s.outFolder = folder_of(s.resultPath);
  const std::string document = read_or_fail(s.resultPath);
  const std::string request = read_or_fail(s.requestPath);
  SyncResult result;
  if (!read_result_document(document, request, result, why)) fatal_error(why);
  std::vector<std::string> written;
  if (!write_exports(result, formats, s.outFolder, written, why)) fatal_error(why);
  for (const std::string& path : written) write_text(stdout, path + "\n");
  return 0;
}

}  // namespace velmo
