// Projects for Shotcut and the other players and editors built on the
// multitrack framework's XML (.mlt), which its command-line player melt
// renders as it stands: one document per session (the format holds one
// timeline), with a profile at the session's rate and picture size.
//
// The document has the shape Shotcut saves, so that Shotcut opens it as its
// timeline rather than as one source clip: the bin playlist "main_bin"
// (kept but empty), a black background track, one playlist per track named
// and marked as video or audio, and the main tractor marked as Shotcut's.
// Positions are whole frames of the profile, the only unit the format has
// for a playlist. Video tracks carry pictures only (the topmost clip shows)
// and audio tracks sound only, summed by one mix transition per track.
// Clips on no timeline are not in this format.
//
//   std::string xml = write_mlt_session(model, model.sessions[0], "Wedding");
#pragma once

#include <string>

#include "exports/export_model.h"

namespace velmo {

std::string write_mlt_session(const ExportModel& model, const ExportSession& session,
                              const std::string& title);

}  // namespace velmo
