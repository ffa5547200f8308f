// Timelines in the JSON interchange format of the pipeline tools (.otio):
// one Timeline.1 document per session, and one SerializableCollection.1
// named "Unsynced" holding the clips that are on no timeline.
//
// Times are rational (a value and a rate). Video tracks count whole frames
// of the sequence's rate; audio tracks count samples at the rate of their
// device's first clip, so sound keeps its place to the sample. A drifting
// clip carries a LinearTimeWarp.1 effect with its speed. The schema versions
// written are the oldest that carry these fields, which every reader of the
// format understands.
//
//   std::string json = write_otio_timeline(model, model.sessions[0], "Wedding");
#pragma once

#include <string>

#include "exports/export_model.h"

namespace velmo {

std::string write_otio_timeline(const ExportModel& model, const ExportSession& session,
                                const std::string& title);

// The clips on no timeline, each over its whole media.
std::string write_otio_unsynced(const ExportModel& model);

}  // namespace velmo
