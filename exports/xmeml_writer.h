// The interchange XML of the older non-linear editors (xmeml version 5),
// which the current ones still import: one project, one sequence per session,
// and a bin "Unsynced" holding the clips that are on no timeline.
//
// Every time in it is a whole frame of the sequence's rate (timebase plus an
// NTSC flag for the 1000/1001 rates), so starts and lengths are rounded to
// the nearest frame. A drifting clip carries a Time Remap filter with its
// constant speed. Paths are file://localhost URLs.
//
//   std::string xml = write_xmeml(model, "Wedding");
#pragma once

#include <string>

#include "exports/export_model.h"

namespace velmo {

std::string write_xmeml(const ExportModel& model, const std::string& title);

}  // namespace velmo
