// The table `velmo align` prints for a person: one row per clip with its
// device, how it was placed, session, start (seconds and timecode), drift
// when the result gives it, score, the clip it matched best and why, when
// there is something to say. Clips that were not placed have no session or
// start. Then a summary and what the words of the placed-by column mean.
//
// On a terminal the table fits its width: reasons, then best matches, move
// to a line of their own under the row; long paths are shortened in the
// middle; the timecode and the session go last. A pipe gets it whole.
//
//   std::fputs(align_table(outcome, stdout_terminal_columns()).c_str(), stdout);
#pragma once

#include <cstddef>
#include <string>

#include "engine/align_outcome.h"

namespace velmo {

// width: characters per line, 0 for no limit.
std::string align_table(const AlignOutcome& outcome, std::size_t width = 0);

// The placed-by column's word for a clip ("sound", "weak sound+clock", ...).
std::string placed_label(const AlignClip& clip);

// Non-drop timecode HH:MM:SS:FF of seconds at fps frames per second: frames
// are counted at the real rate and labelled at the nearest whole rate, as
// 29.97 fps material is.
std::string timecode_text(double seconds, double fps);

// The rate a clip's timecode is given at: its own frame rate, or for sound
// only the rate most of the shoot's video has, or 25.
double timecode_rate(const AlignOutcome& outcome, const AlignClip& clip);

}  // namespace velmo
