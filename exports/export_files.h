// Writes a sync's timelines for editors, from its result, into one folder:
//
//   timeline.xml     xmeml: every session a sequence, plus the bin "Unsynced"
//   timeline.otio    .otio: the session's Timeline (timeline-session-N.otio
//                    each when there are several), and unsynced.otio with
//                    the clips on no timeline
//   timeline.mlt     .mlt: the session's Shotcut project (timeline-session-N.mlt
//                    each when there are several)
//   timeline.kdenlive  the session's Kdenlive project (timeline-session-N.kdenlive)
//
// Relative media paths are taken from the current folder, as the sync that
// read them did.
//
//   std::vector<ExportFormat> formats;
//   std::vector<std::string> written;
//   std::string why;
//   if (!parse_export_formats("xml,otio,mlt,kdenlive", formats, why) ||
//       !write_exports(result, formats, outFolder, written, why)) fail(why);
#pragma once

#include <string>
#include <vector>

#include "result/sync_result.h"

namespace velmo {

enum class ExportFormat { xmeml, otio, mlt, kdenlive };

// A comma-separated list of "xml", "otio", "mlt" and "kdenlive" (each at most once
// counts; repeats are ignored). False with a reason for an unknown or empty
// name.
bool parse_export_formats(const std::string& list, std::vector<ExportFormat>& formats, std::string& error);

// The folder is created when missing; the paths of the files written go to
// written, in order. False with a reason when a file cannot be written.
bool write_exports(const SyncResult& result, const std::vector<ExportFormat>& formats,
                   const std::string& folder, std::vector<std::string>& written, std::string& error);

}  // namespace velmo
