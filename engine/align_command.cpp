#include "engine/align_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/command_arguments.h"
#include "engine/align_inputs.h"
#include "engine/align_outcome.h"
#include "engine/align_progress.h"
#include "engine/align_report.h"
#include "engine/align_request.h"
#include "engine/align_table.h"
#include "exports/export_files.h"
#include "platform/command_line.h"
#include "platform/stderr_channels.h"
#include "platform/utf8_paths.h"
#include "platform/whole_files.h"
#include "timeline/sync_pipeline.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The list of media extensions, wrapped for a terminal.
std::string extension_lines() {
  std::string text, line = "  ";
  for (const std::string& e : kMediaExtensions) {
    if (line.size() + e.size() > 78) {
      text += line + "\n";
      line = "  ";
    }
    line += e + " ";
  }
  return text + line + "\n";
}

std::string help_footer() {
  return "Files: folders are searched through, sub-folders included; files are taken by extension, in any "
         "case:\n" +
         extension_lines() +
         "Hidden files and folders, folders named Proxy or Proxies, stills, thumbnails, XML and other\n"
         "sidecars are skipped. A file named on the command line is always taken.\n"
         "\n"
         "Devices: with --device-by folder (the default) a file belongs to the first folder below the\n"
         "named folder that holds it (shoot/CamA/DCIM/A001.MOV belongs to CamA), or to the named folder\n"
         "itself when it lies directly in it. --device-by file makes every file a device of its own, so\n"
         "that any two may be matched (for files of many devices in one folder).\n"
         "\n"
         "Writes request.json (repeat the run with velmo sync --stdin < request.json), result.json (what\n"
         "velmo sync --stdin prints for the files that were read) and report.html (the timeline, for a\n"
         "browser). Files that cannot be read are left out with their reason.\n"
         "\n"
         "Exit codes: 0 every file synced or placed by camera clock; 3 some files left out or unsynced;\n"
         "1 nothing could be synced.";
}

// velmo-out beside the first path: in the folder that holds it.
std::string default_out_folder(const std::string& firstPath) {
  fs::path given = fs::absolute(path_from_utf8(firstPath)).lexically_normal();
  if (given.filename().empty()) given = given.parent_path();
  return path_to_utf8(given.parent_path() / "velmo-out");
}

void write_file(const fs::path& path, const std::string& text) {
  if (!write_whole_file(path_to_utf8(path), text)) fatal_error("Could not write " + path_to_utf8(path));
}

}  // namespace

int run_align_command(int argc, char** argv) {
  CLI::App app{
      "Lines up the clips in folders of a multi-camera shoot by their sound, for a person "
      "at a terminal.",
      "velmo align"};
  std::vector<std::string> paths;
  std::string outFolder;
  double minScore = 15.0;
  std::string deviceBy = "folder", exportList = "xml,otio,mlt";
  bool noRefine = false, jsonOnly = false;
  app.add_option("PATH", paths, "folders (searched through) and media files")->required();
  app.add_option("--out", outFolder,
                 "folder for request.json, result.json and report.html (default: velmo-out "
                 "beside the first PATH)");
  app.add_option("--min-score", minScore,
                 "the least match score that joins two clips; the score is the correlation peak in standard "
                 "deviations above its mean, and clips that truly overlap score 20 to several hundred")
      ->capture_default_str();
  app.add_option("--device-by", deviceBy, "what a device is: folder or file (see below)")
      ->check(CLI::IsMember({"folder", "file"}))
      ->capture_default_str();
  app.add_option("--export", exportList,
                 "timelines for editors written beside result.json: xml, otio, mlt, "
                 "comma-separated, or none")
      ->capture_default_str();
  app.add_flag("--no-refine", noRefine, "the panel's exact default mode instead of the refined mode");
  app.add_flag("--json", jsonOnly, "print only the result document (one JSON line)");
  app.footer(help_footer());
  if (const std::optional<int> code = parse_command_arguments(app, argc, argv, "align")) return *code;

  std::vector<ExportFormat> formats;
  std::string why;
  if (exportList != "none" && !parse_export_formats(exportList, formats, why)) fatal_error(why);

  AlignInputs inputs = gather_inputs(paths, deviceBy == "file" ? DeviceBy::file : DeviceBy::folder);
  if (inputs.clips.empty())
    fatal_error("No audio or video files were found (see velmo align --help for the list)");
  if (outFolder.empty()) outFolder = default_out_folder(paths.front());
  const fs::path out = path_from_utf8(outFolder);
  std::error_code ec;
  fs::create_directories(out, ec);
  if (!fs::is_directory(out, ec)) fatal_error("Could not make the folder " + outFolder);

  std::vector<std::string> warnings = std::move(inputs.warnings);
  for (std::string& w : duplicate_file_warnings(inputs.clips)) warnings.push_back(std::move(w));

  const bool refine = !noRefine;
  const SyncRequest request = align_request_from(align_request_text(inputs.clips, minScore, refine));
  KeptGoingSync run;
  {
    TerminalProgress progress;
    run = run_sync_keep_going(request.clips, request.options);
  }

  AlignOutcome outcome = explain_run(request.clips, run, request.options.minScore);
  for (std::string& w : outcome.warnings) warnings.push_back(std::move(w));
  if (!run.document.empty()) {
    std::vector<ClipInput> read;
    for (std::size_t c : run.readClips) read.push_back(request.clips[c]);
    const std::string requestText = align_request_text(read, minScore, refine);
    write_file(out / "request.json", requestText);
    write_file(out / "result.json", run.document + "\n");
    std::vector<std::string> written;
    if (!formats.empty() && !write_exports(run.document, requestText, formats, outFolder, written, why))
      warnings.push_back("the timelines for editors were not written: " + why);
  } else {
    // Files of an earlier run would pass for this one's.
    fs::remove(out / "request.json", ec);
    fs::remove(out / "result.json", ec);
  }
  write_file(out / "report.html", align_report(outcome));

  for (const std::string& w : warnings) write_stderr_line("warning: " + w);
  if (jsonOnly) {
    if (!run.document.empty()) std::fputs((run.document + "\n").c_str(), stdout);
    return outcome.exitCode;
  }
  std::string text = align_table(outcome);
  if (inputs.skippedFiles != 0)
    text += "Skipped " + std::to_string(inputs.skippedFiles) +
            " files that are hidden or not audio or video (stills, sidecars); hidden folders and folders of "
            "proxies are not searched.\n";
  text += "Written to " + outFolder + ": " + (run.document.empty() ? "" : "request.json, result.json, ") +
          "report.html" + (run.document.empty() || formats.empty() ? "" : " and the timelines for editors") +
          "\n";
  std::fputs(text.c_str(), stdout);
  return outcome.exitCode;
}

}  // namespace velmo
