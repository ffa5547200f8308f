// Echo profile: how strongly a clip repeats itself a few milliseconds later,
// as a far microphone does when the room's early reflections reach it. It is
// the whitened autocorrelation of a stretch of the clip at short lags,
// divided by its value at lag 0. Two clips whose correlation shows a cluster
// of peaks a few milliseconds apart tell by their profiles which of the two
// carries the reflections, and so on which side the direct sound lies.
//
//   std::vector<float> echo = echo_profile(signal, 120);
//   float strength = echo_at(echo, 41);
#pragma once

#include <cstdint>
#include <vector>

namespace velmo {

// Lags 0 ... maxLag (analysis samples) of the normalised autocorrelation of
// at most a minute from the middle of signal (borrowed). All zero for a
// silent or too short signal.
std::vector<float> echo_profile(const std::vector<float>& signal, std::int64_t maxLag);

// The largest magnitude within one lag of lag (0 beyond the profile).
float echo_at(const std::vector<float>& profile, std::int64_t lag);

}  // namespace velmo
