// Kdenlive projects (.kdenlive): the multitrack framework's XML in the shape
// Kdenlive saves, one document per session. Every clip is in the project
// bin (main_bin, with the document properties Kdenlive reads from it) and,
// per track, a producer of its own that names the bin clip by kdenlive:id.
// Each track is a tractor of two playlists (Kdenlive's second playlist of a
// track holds same-track transitions; it stays empty). Kdenlive stacks its
// tracks from the bottom: audio tracks first, then video tracks. melt plays
// the file as it stands. Clips on no timeline are not in this format.
//
//   std::string xml = write_kdenlive_session(model, model.sessions[0], "Wedding");
#pragma once

#include <string>

#include "exports/export_model.h"

namespace velmo {

std::string write_kdenlive_session(const ExportModel& model, const ExportSession& session,
                                   const std::string& title);

}  // namespace velmo
