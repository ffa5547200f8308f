// The table `velmo align` prints for a person: one row per clip with its
// device, status, session, start (seconds and timecode), drift when the
// document gives it, score, the clip it matched best and, for every clip
// that is not synced, why. Then one summary line.
//
//   std::fputs(align_table(outcome).c_str(), stdout);
#pragma once

#include <string>

#include "engine/align_outcome.h"

namespace velmo {

std::string align_table(const AlignOutcome& outcome);

// Non-drop timecode HH:MM:SS:FF of seconds at fps frames per second: frames
// are counted at the real rate and labelled at the nearest whole rate, as
// 29.97 fps material is.
std::string timecode_text(double seconds, double fps);

// The rate a clip's timecode is given at: its own frame rate, or for sound
// only the rate most of the shoot's video has, or 25.
double timecode_rate(const AlignOutcome& outcome, const AlignClip& clip);

}  // namespace velmo
