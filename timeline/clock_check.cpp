#include "timeline/clock_check.h"

#include <algorithm>
#include <array>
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

constexpr std::array<Stamp, 2> kStamps = {kFirstSample, kLastSample};

// Per device and stamp, the median clock lag of the device's clocked clips
// in one group.
using ClockReadings = std::map<std::string, std::array<double, 2>>;

// Every group of two clips or more, by representative.
std::map<std::uint64_t, ClockReadings> clock_readings(const std::vector<ClipInput>& clips,
                                                      const std::vector<ClipAudio>& audio,
                                                      const std::vector<ClipPlacement>& table) {
  std::map<std::uint64_t, std::size_t> sizes;
  for (const ClipPlacement& p : table) ++sizes[p.group];
  std::map<std::uint64_t, std::map<std::string, std::vector<std::uint64_t>>> clocked;
  for (std::uint64_t c = 0; c < table.size(); ++c)
    if (sizes[table[c].group] >= 2 && audio[c].hasClock)
      clocked[table[c].group][clips[c].device].push_back(c);
  std::map<std::uint64_t, ClockReadings> readings;
  for (const auto& [group, devices] : clocked)
    for (const auto& [device, members] : devices)
      for (Stamp s : kStamps) {
        std::vector<double> lags;
        for (std::uint64_t c : members) lags.push_back(clock_lag(c, s, audio, table));
        readings[group][device][s] = upper_median(std::move(lags));
      }
  return readings;
}

// A device with what its clock stamps.
struct DeviceStamp {
  std::string device;
  Stamp stamp;
};

// The difference between two devices' readings that at least two groups
// show, all within kClockWitnesses of each other; every group but skip
// counts.
std::optional<double> agreed_difference(const std::map<std::uint64_t, ClockReadings>& readings,
                                        const DeviceStamp& p, const DeviceStamp& q,
                                        std::optional<std::uint64_t> skip) {
  std::vector<double> values;
  for (const auto& [g, devices] : readings) {
    if (g == skip) continue;
    const auto a = devices.find(p.device), b = devices.find(q.device);
    if (a != devices.end() && b != devices.end()) values.push_back(b->second[q.stamp] - a->second[p.stamp]);
  }
  if (values.size() < 2) return std::nullopt;
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  if (*hi - *lo > kClockWitnesses) return std::nullopt;
  return upper_median(std::move(values));
}

// What each device's clock stamps: the last sample where that reading
// agrees with more of the other devices' clocks (read either way) than the
// first sample's does; otherwise the first. Deciding once per device keeps
// the guesses from multiplying the chances that unrelated clocks agree.
std::map<std::string, Stamp> device_stamps(const std::map<std::uint64_t, ClockReadings>& readings) {
  std::set<std::string> devices;
  for (const auto& entry : readings)
    for (const auto& d : entry.second) devices.insert(d.first);
  std::map<std::string, Stamp> stamps;
  for (const std::string& p : devices) {
    std::array<int, 2> agreeing{};
    for (Stamp s : kStamps)
      for (const std::string& q : devices)
        if (q != p)
          for (Stamp t : kStamps)
            if (agreed_difference(readings, {p, s}, {q, t}, std::nullopt)) ++agreeing[s];
    stamps[p] = agreeing[kLastSample] > agreeing[kFirstSample] ? kLastSample : kFirstSample;
  }
  return stamps;
}

// What the groups other than one say of the devices' clocks.
class ClockWitnesses {
 public:
  ClockWitnesses(const std::map<std::uint64_t, ClockReadings>& readings,
                 const std::map<std::string, Stamp>& stamps, std::uint64_t group)
      : readings_(readings), stamps_(stamps), group_(group) {}

  // Where the other groups tell: the clock lag of q's clips less that of
  // p's, directly or through one third device.
  std::optional<double> difference(const std::string& p, const std::string& q) const {
    if (const std::optional<double> d = agreed(p, q)) return d;
    for (const auto& entry : stamps_) {
      const std::string& r = entry.first;
      if (r == p || r == q) continue;
      const std::optional<double> a = agreed(p, r);
      if (!a) continue;
      if (const std::optional<double> b = agreed(r, q)) return *a + *b;
    }
    return std::nullopt;
  }

  Stamp stamp(const std::string& device) const { return stamps_.at(device); }

 private:
  std::optional<double> agreed(const std::string& p, const std::string& q) const {
    return agreed_difference(readings_, {p, stamp(p)}, {q, stamp(q)}, group_);
  }

  const std::map<std::uint64_t, ClockReadings>& readings_;
  const std::map<std::string, Stamp>& stamps_;
  std::uint64_t group_;
};

enum class Verdict { none, with, against };

// What the witnesses say of clips i and j standing where their group put
// them, each device's clock read as it stamps.
class ClockJudge {
 public:
  ClockJudge(const ClockWitnesses& witnesses, const std::vector<ClipInput>& clips,
             const std::vector<ClipAudio>& audio, const std::vector<ClipPlacement>& table)
      : witnesses_(witnesses), clips_(clips), audio_(audio), table_(table) {}

  Verdict operator()(std::uint64_t i, std::uint64_t j) {
    const std::string &p = clips_[i].device, &q = clips_[j].device;
    const std::optional<double> d = expected(p, q);
    if (!d) return Verdict::none;
    const double read =
        clock_lag(j, witnesses_.stamp(q), audio_, table_) - clock_lag(i, witnesses_.stamp(p), audio_, table_);
    return std::fabs(read - *d) <= kClockAgree ? Verdict::with : Verdict::against;
  }

 private:
  std::optional<double> expected(const std::string& p, const std::string& q) {
    const auto key = std::make_pair(p, q);
    const auto it = expected_.find(key);
    if (it != expected_.end()) return it->second;
    return expected_[key] = witnesses_.difference(p, q);
  }

  const ClockWitnesses& witnesses_;
  const std::vector<ClipInput>& clips_;
  const std::vector<ClipAudio>& audio_;
  const std::vector<ClipPlacement>& table_;
  std::map<std::pair<std::string, std::string>, std::optional<double>> expected_;
};

struct Verdicts {
  int against = 0;
  int with = 0;
};

// Whether the sound holds each clip's place against its clock, which may
// have been reset: a match of kClockOverruled times minScore or more, or
// pairs with two other devices whose best peaks put it there, give or take
// what drift blurs.
std::vector<bool> held_by_sound(const std::vector<PairCandidates>& pairs, const std::vector<ClipInput>& clips,
                                const std::vector<ClipPlacement>& table, float minScore) {
  std::vector<std::set<std::string>> witnesses(table.size());
  for (const PairCandidates& p : pairs) {
    if (table[p.first].group != table[p.second].group) continue;
    if (std::fabs(table[p.second].offset - table[p.first].offset - p.best.offset) > kHeldBy) continue;
    witnesses[p.first].insert(clips[p.second].device);
    witnesses[p.second].insert(clips[p.first].device);
  }
  std::vector<bool> held(table.size());
  for (std::size_t c = 0; c < table.size(); ++c)
    held[c] = witnesses[c].size() >= 2 || table[c].bestScore >= kClockOverruled * minScore;
  return held;
}

// The clips of group that leave it, in the order they leave.
std::vector<std::uint64_t> leaving_clips(const std::vector<std::uint64_t>& members, ClockJudge& judge,
                                         const std::vector<bool>& held, const std::vector<ClipInput>& clips,
                                         const std::vector<ClipAudio>& audio,
                                         const std::vector<ClipPlacement>& table, bool debug) {
  std::vector<std::uint64_t> staying, leaving;
  for (std::uint64_t m : members)
    if (audio[m].hasClock) staying.push_back(m);
  while (staying.size() >= 2) {
    std::vector<Verdicts> verdicts(staying.size());
    for (std::size_t x = 0; x < staying.size(); ++x)
      for (std::size_t y = x + 1; y < staying.size(); ++y) {
        if (clips[staying[x]].device == clips[staying[y]].device) continue;
        const Verdict v = judge(staying[x], staying[y]);
        if (v == Verdict::none) continue;
        (v == Verdict::with ? verdicts[x].with : verdicts[x].against) += 1;
        (v == Verdict::with ? verdicts[y].with : verdicts[y].against) += 1;
      }
    // Most contradicted first; on a tie, the one fewer clocks bear out, then
    // the one with the weaker match, then the later clip.
    const auto rank = [&](std::size_t x) {
      return std::make_tuple(verdicts[x].against, -verdicts[x].with, -table[staying[x]].bestScore);
    };
    std::size_t worst = staying.size();
    for (std::size_t x = 0; x < staying.size(); ++x)
      if (!held[staying[x]] && (worst == staying.size() || rank(x) >= rank(worst))) worst = x;
    if (worst == staying.size() || verdicts[worst].against <= verdicts[worst].with) break;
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

double clock_lag(std::uint64_t c, Stamp stamp, const std::vector<ClipAudio>& audio,
                 const std::vector<ClipPlacement>& table) {
  const double first = stamp == kLastSample ? audio[c].clockStart - table[c].duration : audio[c].clockStart;
  return table[c].offset - first;
}

double upper_median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::vector<ClipPair> clock_contradicted_pairs(const std::vector<PairCandidates>& pairs,
                                               const std::vector<ClipInput>& clips,
                                               const std::vector<ClipAudio>& audio,
                                               const std::vector<ClipPlacement>& table, float minScore,
                                               bool debug) {
  const std::vector<bool> held = held_by_sound(pairs, clips, table, minScore);
  const std::map<std::uint64_t, ClockReadings> readings = clock_readings(clips, audio, table);
  const std::map<std::string, Stamp> stamps = device_stamps(readings);
  std::vector<ClipPair> refused;
  for (const auto& entry : readings) {
    const std::uint64_t group = entry.first;
    const std::vector<std::uint64_t> members = members_of(table, group);
    const ClockWitnesses witnesses(readings, stamps, group);
    ClockJudge judge(witnesses, clips, audio, table);
    for (std::uint64_t gone : leaving_clips(members, judge, held, clips, audio, table, debug))
      for (std::uint64_t m : members)
        if (m != gone) refused.push_back(ClipPair{std::min(gone, m), std::max(gone, m)});
  }
  return refused;
}

}  // namespace velmo
