// Projects for the players and editors built on the multitrack framework's
// XML (.mlt), which its command-line player renders as it stands: one
// document per session (the format holds one timeline), with a profile at
// the session's rate and picture size.
//
// Positions are whole frames of the profile, the only unit the format has
// for a playlist. Video tracks carry pictures only (the topmost clip shows)
// and audio tracks sound only, summed by one mix transition per track; a drifting clip
// plays through a timewarp producer at its speed. Clips on no timeline are
// not in this format: it has no bin a player would not also play.
//
//   std::string xml = write_mlt_session(model, model.sessions[0], "Wedding");
#pragma once

#include <string>

#include "exports/export_model.h"

namespace velmo {

std::string write_mlt_session(const ExportModel& model, const ExportSession& session,
                              const std::string& title);

}  // namespace velmo
