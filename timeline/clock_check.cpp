#include "timeline/clock_check.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "platform/stderr_channels.h"

namespace velmo {
namespace {

// Per device, where its clock reads against one group's origin: the median
// of offset - clockStart over the device's clocked clips in the group.
using ClockReadings = std::map<std::string, double>;

double upper_median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Every group of two clips or more, by representative.
std::map<std::uint64_t, ClockReadings> clock_readings(const std::vector<ClipInput>& clips,
                                                      const std::vector<ClipAudio>& audio,
                                                      const std::vector<ClipPlacement>& table) {
  std::map<std::uint64_t, std::size_t> sizes;
  for (const ClipPlacement& p : table) ++sizes[p.group];
  std::map<std::uint64_t, std::map<std::string, std::vector<double>>> values;
  for (std::uint64_t c = 0; c < table.size(); ++c)
    if (sizes[table[c].group] >= 2 && audio[c].hasClock)
      values[table[c].group][clips[c].device].push_back(table[c].offset - audio[c].clockStart);
  std::map<std::uint64_t, ClockReadings> readings;
  for (auto& [group, devices] : values)
    for (auto& [device, v] : devices) readings[group][device] = upper_median(std::move(v));
  return readings;
}

// What the groups other than one say of the devices' clocks.
class ClockWitnesses {
 public:
  ClockWitnesses(const std::map<std::uint64_t, ClockReadings>& readings, std::uint64_t group)
      : readings_(readings), group_(group) {
    for (const auto& [g, devices] : readings)
      if (g != group)
        for (const auto& entry : devices) devices_.insert(entry.first);
  }

  // Where the other groups tell: the offset - clockStart of q's clips less
  // that of p's, directly or through one third device.
  std::optional<double> difference(const std::string& p, const std::string& q) const {
    if (const std::optional<double> d = agreed(p, q)) return d;
    for (const std::string& r : devices_) {
      if (r == p || r == q) continue;
      const std::optional<double> a = agreed(p, r);
      if (!a) continue;
      if (const std::optional<double> b = agreed(r, q)) return *a + *b;
    }
    return std::nullopt;
  }

 private:
  // The difference at least two other groups show, all within kClockAgree.
  std::optional<double> agreed(const std::string& p, const std::string& q) const {
    std::vector<double> values;
    for (const auto& [g, devices] : readings_) {
      if (g == group_) continue;
      const auto a = devices.find(p), b = devices.find(q);
      if (a != devices.end() && b != devices.end()) values.push_back(b->second - a->second);
    }
    if (values.size() < 2) return std::nullopt;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    if (*hi - *lo > kClockAgree) return std::nullopt;
    return upper_median(std::move(values));
  }

  const std::map<std::uint64_t, ClockReadings>& readings_;
  std::uint64_t group_;
  std::set<std::string> devices_;
};

struct Verdicts {
  int against = 0;
  int with = 0;
};

// The clips of group that leave it, in the order they leave.
std::vector<std::uint64_t> leaving_clips(const std::vector<std::uint64_t>& members,
                                         const ClockWitnesses& witnesses, const std::vector<ClipInput>& clips,
                                         const std::vector<ClipAudio>& audio,
                                         const std::vector<ClipPlacement>& table, bool debug) {
  std::map<std::pair<std::string, std::string>, std::optional<double>> expected;
  const auto expected_difference = [&](const std::string& p, const std::string& q) {
    const auto key = std::make_pair(p, q);
    const auto it = expected.find(key);
    if (it != expected.end()) return it->second;
    return expected[key] = witnesses.difference(p, q);
  };

  std::vector<std::uint64_t> staying, leaving;
  for (std::uint64_t m : members)
    if (audio[m].hasClock) staying.push_back(m);
  while (staying.size() >= 2) {
    std::vector<Verdicts> verdicts(staying.size());
    for (std::size_t x = 0; x < staying.size(); ++x)
      for (std::size_t y = x + 1; y < staying.size(); ++y) {
        const std::uint64_t i = staying[x], j = staying[y];
        if (clips[i].device == clips[j].device) continue;
        const std::optional<double> d = expected_difference(clips[i].device, clips[j].device);
        if (!d) continue;
        const double read = (table[j].offset - audio[j].clockStart) - (table[i].offset - audio[i].clockStart);
        const bool agrees = std::fabs(read - *d) <= kClockAgree;
        (agrees ? verdicts[x].with : verdicts[x].against) += 1;
        (agrees ? verdicts[y].with : verdicts[y].against) += 1;
      }
    // Most contradicted first; on a tie, the one fewer clocks bear out, then
    // the one with the weaker match, then the later clip.
    std::size_t worst = 0;
    for (std::size_t x = 1; x < staying.size(); ++x) {
      const Verdicts& v = verdicts[x];
      const Verdicts& w = verdicts[worst];
      if (std::make_tuple(v.against, -v.with, -table[staying[x]].bestScore) >=
          std::make_tuple(w.against, -w.with, -table[staying[worst]].bestScore))
        worst = x;
    }
    if (verdicts[worst].against <= verdicts[worst].with) break;
    if (debug)
      write_stderr_line("clock check: " + clips[staying[worst]].id + " leaves its group, the clocks of " +
                        std::to_string(verdicts[worst].against) + " clip(s) against it and " +
                        std::to_string(verdicts[worst].with) + " for it");
    leaving.push_back(staying[worst]);
    staying.erase(staying.begin() + static_cast<std::ptrdiff_t>(worst));
  }
  return leaving;
}

}  // namespace

std::vector<ClipPair> clock_contradicted_pairs(const std::vector<ClipInput>& clips,
                                               const std::vector<ClipAudio>& audio,
                                               const std::vector<ClipPlacement>& table, bool debug) {
  const std::map<std::uint64_t, ClockReadings> readings = clock_readings(clips, audio, table);
  std::vector<ClipPair> refused;
  for (const auto& entry : readings) {
    const std::uint64_t group = entry.first;
    const std::vector<std::uint64_t> members = members_of(table, group);
    for (std::uint64_t gone :
         leaving_clips(members, ClockWitnesses(readings, group), clips, audio, table, debug))
      for (std::uint64_t m : members)
        if (m != gone) refused.push_back(ClipPair{std::min(gone, m), std::max(gone, m)});
  }
  return refused;
}

}  // namespace velmo
