/*
 * Turns a list of format names into ExportFormat values and a sync result into files in one
 * folder. write_exports builds the export model once, then takes the formats in the order given,
 * renders all files of a format in memory and writes them one by one. Both public functions report
 * failure as false with the reason in error.
 */
#include "exports/export_files.h"

#include <algorithm>

#include "exports/export_model.h"
#include "exports/file_url.h"
#include "exports/kdenlive_writer.h"
#include "exports/mlt_writer.h"
#include "exports/otio_writer.h"
#include "exports/xmeml_writer.h"
#include "platform/utf8_paths.h"
#include "platform/whole_files.h"

namespace velmo {
namespace {

struct NamedText {
  std::string name;
  std::string text;
};

// The number is dropped whenever there is a single session, whatever its number: session 3 alone
// gives "timeline.otio", while sessions 1 and 3 give "timeline-session-1.otio" and
// "timeline-session-3.otio".
std::string session_file(const ExportModel& model, const ExportSession& session, const char* extension) {
  if (model.sessions.size() == 1) return std::string("timeline.") + extension;
  return "timeline-session-" + std::to_string(session.number) + "." + extension;
}

// With no sessions, mlt and kdenlive yield no files and otio yields at most unsynced.otio, but
// xmeml still yields its one file.
std::vector<NamedText> render(const ExportModel& model, ExportFormat format, const std::string& title) {
  std::vector<NamedText> files;
  switch (format) {
    case ExportFormat::xmeml:
      files.push_back({"timeline.xml", write_xmeml(model, title)});
      break;
    case ExportFormat::otio:
      for (const ExportSession& session : model.sessions)
        files.push_back({session_file(model, session, "otio"), write_otio_timeline(model, session, title)});
      if (!model.unsynced.empty()) files.push_back({"unsynced.otio", write_otio_unsynced(model)});
      break;
    case ExportFormat::mlt:
      for (const ExportSession& session : model.sessions)
        files.push_back({session_file(model, session, "mlt"), write_mlt_session(model, session, title)});
      break;
    case ExportFormat::kdenlive:
      for (const ExportSession& session : model.sessions)
        files.push_back(
            {session_file(model, session, "kdenlive"), write_kdenlive_session(model, session, title)});
      break;
  }
  return files;
}

}  // namespace

bool parse_export_formats(const std::string& list, std::vector<ExportFormat>& formats, std::string& error) {
  // Filled apart from formats, so the caller's list is untouched when a name is refused.
  std::vector<ExportFormat> parsed;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t comma = list.find(',', begin);
    // Names are not trimmed, so "xml, otio" fails on " otio". For "xml," begin ends up at 4, the
    // length of the list, where substr gives an empty name that is refused too.
    const std::string name =
        list.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
    ExportFormat format;
    if (name == "xml") {
      format = ExportFormat::xmeml;
    } else if (name == "otio") {
      format = ExportFormat::otio;
    } else if (name == "mlt") {
      format = ExportFormat::mlt;
    } else if (name == "kdenlive") {
      format = ExportFormat::kdenlive;
    } else {
      error = "unknown export format \"" + name + "\" (the formats are xml, otio, mlt and kdenlive)";
      return false;
    }
    // The first mention sets the order: "otio,xml,otio" becomes otio, xml. A repeat would write
    // the same files twice.
    if (std::find(parsed.begin(), parsed.end(), format) == parsed.end()) parsed.push_back(format);
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  formats = std::move(parsed);
  return true;
}

bool write_exports(const SyncResult& result, const std::vector<ExportFormat>& formats,
                   const std::string& folder, std::vector<std::string>& written, std::string& error) {
  ExportModel model = export_model(result);
  const std::string here = current_folder();
  // Changes the model's own copies, not result, and has to come before render so that the writers
  // are given absolute paths.
  for (ExportClip& clip : model.clips) clip.path = absolute_path(clip.path, here);

  if (!make_folders(folder)) {
    error = "cannot create the folder " + folder;
    return false;
  }
  // The last part of the folder's path names the timelines: "/exports/june" gives "june".
  // "/exports/june/" gives an empty name, and "velmo" is used instead.
  const std::string title = file_name(absolute_path(folder, here));
  for (const ExportFormat format : formats) {
    for (const NamedText& file : render(model, format, title.empty() ? std::string("velmo") : title)) {
      // the platform's own separator: E:\export\timeline.xml, not E:\export/timeline.xml
      const std::string path = path_to_utf8(path_from_utf8(folder) / path_from_utf8(file.name));
      // Stopping here leaves the files written earlier on disk, with their paths in written.
      if (!write_whole_file(path, file.text)) {
        error = "cannot write " + path;
        return false;
      }
      written.push_back(path);
    }
  }
  return true;
}

}  // namespace velmo
