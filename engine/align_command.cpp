/*
 * Carries out one whole align run, from arguments to exit code. The parsed settings select the
 * media files, which become a request text that is read back and synced; the result is then
 * explained as an outcome. From that outcome come the report, the table, the left-out list and the
 * exit code. The output files are staged first and committed together, and only when at least one
 * clip was read. Warnings gather in one list through all these steps and are printed after the
 * last step that can add to it.
 */
#include "engine/align_command.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/align_copies.h"
#include "engine/align_inputs.h"
#include "engine/align_output.h"
#include "engine/align_outcome.h"
#include "engine/align_progress.h"
#include "engine/align_report.h"
#include "engine/align_request.h"
#include "engine/align_table.h"
#include "engine/command_arguments.h"
#include "engine/utf8_text.h"
#include "exports/export_files.h"
#include "json/json_writer.h"
#include "platform/command_line.h"
#include "platform/std_streams.h"
#include "platform/progress.h"
#include "platform/stderr_channels.h"
#include "platform/utf8_paths.h"
#include "platform/whole_files.h"
#include "result/result_document.h"
#include "timeline/sync_pipeline.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The list of media extensions, wrapped for a terminal.
std::string extension_lines() {
  std::string text, line = "  ";
  for (const std::string& e : kMediaExtensions) {
    // The two spaces of indent count towards the 78 columns, the space after each extension does
    // not: with 74 characters in the line a four-letter entry still fits (78), with 75 it starts a
    // new line.
    if (line.size() + e.size() > 78) {
      text += line + "\n";
      line = "  ";
    }
    line += e + " ";
  }
  // The loop writes a line out only when the next entry overflows it, so the last line is still
  // pending here.
  return text + line + "\n";
}

std::string help_footer() {
  return "Files: folders are searched through, sub-folders included; files are taken by extension, in any "
         "case:\n" +
         extension_lines() +
         "Hidden files and folders, folders named Proxy or Proxies, stills, thumbnails, XML and other\n"
         "sidecars are skipped. A file named on the command line is always taken.\n"
         "\n"
         "Devices: with --device-by folder (the default) a card (a folder holding DCIM, PRIVATE, AVCHD,\n"
         "CLIP, M4ROOT, XDROOT, CONTENTS, MP_ROOT, ... at its first level) is one device named after\n"
         "itself. Elsewhere a file belongs to the first folder below the named folder that holds it\n"
         "(shoot/CamA/A001.MOV belongs to CamA), or to the named folder when it lies directly in it.\n"
         "Two devices never share a name: the parent folder is added (day1/CANON_A). --device-by file\n"
         "makes every file a device of its own (for files of many devices in one folder).\n"
         "\n"
         "Writes request.json (repeat the run with velmo sync --stdin < request.json), result.json (what\n"
         "velmo sync --stdin prints for the files that were read), report.html (the timeline, for a\n"
         "browser) and the timelines for editors, replacing what an earlier run wrote there; a run that\n"
         "syncs nothing changes nothing. Files that cannot be read are left out with their reason.\n"
         "\n"
         "Placed by: sound (with the rest of the session), sound+clock (by sound within a group that\n"
         "the camera clock placed), clock (by the device's clock alone), unsynced; weak marks a match\n"
         "scoring under 2x minScore that no second match backs.\n"
         "\n"
         "Exit codes: 0 every file synced or placed by camera clock; 3 some files left out or unsynced;\n"
         "1 nothing could be synced.";
}

// The initial values are also the defaults that the help shows, since describe() captures them
// from here; changing one here changes both.
struct AlignSettings {
  std::vector<std::string> paths;
  std::string outFolder;
  double minScore = 15.0;
  std::string deviceBy = "folder", exportList = "xml,otio,mlt,kdenlive";
  bool noRefine = false, jsonOnly = false;
};

const char kDescription[] =
    "Lines up the clips in folders and cards of a multi-camera shoot by their sound, for a person at a "
    "terminal.";

// The options are bound to the fields of s by reference, so s must outlive the parsing of app.
// Both the real run and the help text go through this function, which keeps them from drifting
// apart.
void describe(CLI::App& app, AlignSettings& s) {
  app.add_option("PATH", s.paths, "folders (searched through), cards and media files")->required();
  // Has no captured default: the field stays empty unless the option is given, and
  // run_align_command then derives the folder from the first path.
  app.add_option("--out", s.outFolder,
                 "folder for request.json, result.json, report.html and the timelines (default: velmo-out "
                 "beside the first PATH, or beside the card that holds it)");
  app.add_option("--min-score", s.minScore,
                 "the least match score that joins two clips; the score is the correlation peak in standard "
                 "deviations above its mean, and clips that truly overlap score 20 to several hundred")
      ->capture_default_str();
  app.add_option("--device-by", s.deviceBy, "what a device is: folder or file (see below)")
      ->check(CLI::IsMember({"folder", "file"}))
      ->capture_default_str();
  app.add_option("--export", s.exportList,
                 "timelines for editors written beside result.json: xml, otio, mlt, kdenlive, "
                 "comma-separated, or none")
      ->capture_default_str();
  app.add_flag("--no-refine", s.noRefine, "the panel's exact default mode instead of the refined mode");
  app.add_flag("--json", s.jsonOnly, "print only the result document (one JSON line)");
  app.footer(help_footer());
}

// The result document with the files that were left out under a key of
// their own after its keys, so that a script sees every file it asked for.
std::string document_with_left_out(const std::string& document, const AlignOutcome& outcome) {
  std::string list = "\"leftOut\":[";
  bool first = true;
  for (const AlignClip& c : outcome.clips) {
    if (c.placedBy != PlacedBy::leftOut) continue;
    list += std::string(first ? "" : ",") + "{\"id\":" + json_quote(c.id) +
            ",\"path\":" + json_quote(c.path) + ",\"device\":" + json_quote(c.device) +
            ",\"reason\":" + json_quote(c.reason) + "}";
    first = false;
  }
  list += "]";
  // The list is spliced in by cutting the document's last character, so the document must end in
  // its closing brace, without a newline: {"a":1} becomes {"a":1,"leftOut":[]}. An empty document,
  // which stands for a run that read nothing, gives an object with this one key.
  if (document.empty()) return "{" + list + "}";
  return document.substr(0, document.size() - 1) + "," + list + "}";
}

// The files of a finished run, written into the output set's staging folder.
std::vector<std::string> write_outputs(OutputSet& out, const SyncRequest& request, const KeptGoingSync& run,
                                       const std::string& document, const AlignOutcome& outcome,
                                       const AlignSettings& s, const std::vector<ExportFormat>& formats,
                                       std::vector<std::string>& warnings) {
  const fs::path& folder = out.staging();
  std::vector<ClipInput> read;
  // readClips holds indices into request.clips, so the request written below names just the files
  // that were read, and repeating it does not meet the unreadable ones again.
  for (std::size_t c : run.readClips) read.push_back(request.clips[c]);
  const std::string requestText = align_request_text(read, s.minScore, !s.noRefine);
  write_file(folder / "request.json", requestText);
  // The newline is added for the file alone; the document itself must keep its brace last for
  // document_with_left_out.
  write_file(folder / "result.json", document + "\n");
  write_file(folder / "report.html", align_report(outcome));
  std::vector<std::string> names = {"request.json", "result.json", "report.html"};
  std::vector<std::string> written;
  std::string why;
  // A failed export costs a warning, not the run: the three files above are still returned for the
  // commit.
  if (!formats.empty() && !write_exports(run.result, formats, path_to_utf8(folder), written, why))
    warnings.push_back("the timelines for editors were not written: " + why);
  // Reduced to bare file names, in the same form as the three fixed names, since the paths point
  // into the staging folder.
  for (const std::string& path : written) names.push_back(path_to_utf8(path_from_utf8(path).filename()));
  return names;
}

}  // namespace

std::string align_command_help() {
  CLI::App app{kDescription, "velmo align"};
  // Nothing is parsed into these settings; they supply the defaults and give the options something
  // to bind to.
  AlignSettings settings;
  describe(app, settings);
  return app.help();
}

int run_align_command(int argc, char** argv) {
  CLI::App app{kDescription, "velmo align"};
  AlignSettings s;
  describe(app, s);
  // A value means that the command ends here with that exit code; without one, s is filled in.
  if (const std::optional<int> code = parse_command_arguments(app, argc, argv, "align")) return *code;

  std::vector<ExportFormat> formats;
  std::string why;
  // Checked before the folders are searched and the sound is compared, so that a mistyped list is
  // reported at once. With "none" the formats stay empty, which turns off the export and its
  // mention in the closing message.
  if (s.exportList != "none" && !parse_export_formats(s.exportList, formats, why)) fatal_error(why);

  AlignInputs inputs = gather_inputs(s.paths, s.deviceBy == "file" ? DeviceBy::file : DeviceBy::folder);
  if (inputs.clips.empty())
    fatal_error("No audio or video files were found (see velmo align --help for the list)");
  if (s.outFolder.empty()) s.outFolder = default_out_folder(s.paths.front());
  OutputSet out(path_from_utf8(s.outFolder));

  std::vector<std::string> warnings = std::move(inputs.warnings);
  // The request goes through its text form, built by the same function that writes request.json,
  // so the run and a later repeat from that file start from the same representation.
  const SyncRequest request = align_request_from(align_request_text(inputs.clips, s.minScore, !s.noRefine));
  KeptGoingSync run;
  {
    TerminalProgress progress;
    for (std::string& w : copied_file_warnings(inputs.clips)) warnings.push_back(std::move(w));
    run = run_sync_keep_going(request.clips, request.options);
  }

  AlignOutcome outcome = explain_run(request.clips, run, request.options.minScore);
  for (std::string& w : outcome.warnings) warnings.push_back(std::move(w));
  // With no clip read the document stays empty, nothing is staged or committed, and an earlier
  // run's files remain.
  const bool anyRead = !run.result.clips.empty();
  const std::string document = anyRead ? result_document(run.result) : "";
  if (anyRead) {
    TerminalProgress progress;
    report_progress({ProgressStage::writingOutputs});
    // The argument is evaluated first, so every file is in the staging folder before the commit
    // starts. It may also add a warning, which is why warnings are printed further down.
    out.commit(write_outputs(out, request, run, document, outcome, s, formats, warnings));
  }

  // Warnings go to stderr, so that with --json stdout carries the one JSON line and nothing else.
  for (const std::string& w : warnings) write_stderr_line("warning: " + w);
  if (s.jsonOnly) {
    write_text(stdout, document_with_left_out(document, outcome) + "\n");
    return outcome.exitCode;
  }
  const std::size_t width = static_cast<std::size_t>(stdout_terminal_columns());
  std::string text = align_table(outcome, width);
  if (inputs.skippedFiles != 0)
    text += wrapped("Skipped " + std::to_string(inputs.skippedFiles) +
                        " files that are hidden or not audio or video (stills, sidecars); hidden folders and "
                        "folders of proxies are not searched.",
                    width);
  text += wrapped(!anyRead
                      ? "Nothing was written: no file could be read, so " + s.outFolder + " is as it was."
                      : "Written to " + s.outFolder + ": request.json, result.json, report.html" +
                            (formats.empty() ? "" : " and the timelines for editors") + ".",
                  width);
  write_text(stdout, text);
  // The code was settled by explain_run before any file was written, so a failed timeline export
  // does not change it.
  return outcome.exitCode;
}

}  // namespace velmo
