// report.html of `velmo align`: a page that stands alone (no network, no
// outside scripts or fonts) showing the run as a timeline. One lane per
// device, one box per placed clip at its start and duration coloured by how
// it was placed (weak matches striped), with the clip's loudness drawn
// inside; session bands and a time ruler above. Hovering a box names it;
// clicking shows its path, placing, score, best match, media facts, drift
// and reason. Clips that found no place and files left out are listed
// below, off the time axis.
//
// The timeline fits the window (buttons zoom it). Boxes carry their start
// and duration as data attributes and sit at kReportLabelWidth + start *
// (track width / data-seconds) from the timeline's left edge.
//
//   write_file(out / "report.html", align_report(outcome));
#pragma once

#include <string>

#include "engine/align_outcome.h"

namespace velmo {

inline constexpr int kReportLabelWidth = 160;  // pixels of the device names left of the lanes

std::string align_report(const AlignOutcome& outcome);

}  // namespace velmo
