// Clip rates: one clock rate per clip of a group, from the relative rates
// measured on its pairs, by weighted least squares over all of them (the
// group solver), so one poorly measured pair cannot bend a clip that others
// pin down. Rates are solved as logarithms, where the rate of b against a
// times that of c against b is exactly that of c against a. The drifts are
// then told against the clock most of the group's clips keep (their
// median), so devices that keep time read 0 whichever clip the group grew
// from, and so does a clip whose drift no pair measured.
//
//   std::vector<RatedPair> pairs = {{0, 1, 50e-6, 0.1e-6}, {1, 2, -80e-6, 0.2e-6}};
//   std::vector<ClipRate> rates = solve_clip_rates(3, pairs, {600, 300, 300});  // 0, +50, -30 ppm (median 0)
#pragma once

#include <cstddef>
#include <vector>

namespace velmo {

// The second clip's moment t lies at first-clip time offset + t * (1 + rate).
struct RatedPair {
  std::size_t first = 0;  // positions in the group's clip list
  std::size_t second = 0;
  double rate = 0.0;    // seconds per second
  double rateSd = 0.0;  // seconds per second
};

struct ClipRate {
  bool known = false;       // tied to another clip by measured pairs
  double drift = 0.0;       // seconds per second against the median clock; 0 when unknown
  double sd = 0.0;          // seconds per second: about how far drift may be off
  std::size_t tiedSet = 0;  // clips that pairs tie together share it
};

// The drift of each of count clips that rated pairs tie together, against
// the median clock of the clips so tied; for an even count, the clock of
// the longer of the two middle clips (by lengths, seconds per position; the
// lower on a tie), as the longest take is most often the one recorded on
// the shoot's master clock. A clip's sd is that of its rate against the
// median clock through all the pairs between them.
std::vector<ClipRate> solve_clip_rates(std::size_t count, const std::vector<RatedPair>& pairs,
                                       const std::vector<double>& lengths);

// The drift of each clip of a group whose clock is its device's (clip k
// keeps clocks[devices[k]], as solve_clip_rates gives them for the
// devices), against the median clock of the group's clips (the longer of
// the middle two, as above). A device keeps one clock through a shoot, so a
// clip whose overlaps are too short to show its drift has it from its
// device's other pairs. Only the clips of the tied set that holds most of
// them are known, and only where it holds more than half (the median clock
// is then one that most of the group's clips keep); otherwise empty.
std::vector<ClipRate> rates_from_devices(const std::vector<std::size_t>& devices,
                                         const std::vector<ClipRate>& clocks,
                                         const std::vector<double>& lengths);

}  // namespace velmo
