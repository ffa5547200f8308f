#include "timeline/placement.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "platform/stderr_channels.h"

namespace velmo {
namespace {

using ClipList = std::vector<std::uint64_t>;

// Recording time given to clips without a clock, so that they sort last.
constexpr double kNoClock = 1e300;

// A group may land at most this far (seconds) before a session's first start
// or after its last end and still belong to the same shoot.
constexpr double kSessionReach = 3600.0;

struct Extent {
  double min = 0.0;
  double max = 0.0;
};

Extent extent_of(const ClipList& members, const std::vector<ClipPlacement>& table) {
  if (members.empty()) return {};
  Extent e{table[members[0]].offset, table[members[0]].offset + table[members[0]].duration};
  for (std::uint64_t c : members) {
    e.min = std::min(e.min, table[c].offset);
    e.max = std::max(e.max, table[c].offset + table[c].duration);
  }
  return e;
}

// Groups by representative in ascending order, each with its members
// ascending; clips of groups of two or more become synced.
std::vector<ClipList> collect_groups(std::vector<ClipPlacement>& table) {
  std::map<std::uint64_t, ClipList> byGroup;
  for (std::uint64_t c = 0; c < table.size(); ++c) byGroup[table[c].group].push_back(c);
  std::vector<ClipList> groups;
  for (auto& [representative, members] : byGroup) {
    if (members.size() >= 2)
      for (std::uint64_t c : members) table[c].status = ClipStatus::synced;
    groups.push_back(std::move(members));
  }
  return groups;
}

double total_duration(const ClipList& members, const std::vector<ClipPlacement>& table) {
  double sum = 0.0;
  for (std::uint64_t c : members) sum += table[c].duration;
  return sum;
}

// Per device, the median of (offset - clockStart) over the session's clocked
// clips: adding it to a clock reading of that device gives session time. The
// median keeps one badly set clip from moving the rest.
std::map<std::string, double> device_clock_map(const ClipList& session, const std::vector<ClipInput>& clips,
                                               const std::vector<ClipAudio>& audio,
                                               const std::vector<ClipPlacement>& table) {
  std::map<std::string, std::vector<double>> relations;
  for (std::uint64_t m : session)
    if (audio[m].hasClock) relations[clips[m].device].push_back(table[m].offset - audio[m].clockStart);
  std::map<std::string, double> medians;
  for (auto& [device, values] : relations) {
    std::sort(values.begin(), values.end());
    medians[device] = values[values.size() / 2];
  }
  return medians;
}

// The shift that puts group into session by clock, or false when the session
// refuses it: no shared clocked device, outside the session's hour, or an
// overlap with a clip of the same device.
bool clock_shift(const ClipList& group, const ClipList& session, const std::vector<ClipInput>& clips,
                 const std::vector<ClipAudio>& audio, const std::vector<ClipPlacement>& table,
                 double overlapTolerance, double& shift) {
  const std::map<std::string, double> clockMap = device_clock_map(session, clips, audio, table);
  const auto anchor = std::find_if(group.begin(), group.end(), [&](std::uint64_t c) {
    return audio[c].hasClock && clockMap.count(clips[c].device) != 0;
  });
  if (anchor == group.end()) return false;
  const std::uint64_t k = *anchor;
  shift = (audio[k].clockStart + clockMap.at(clips[k].device)) - table[k].offset;

  const Extent s = extent_of(session, table);
  const Extent g = extent_of(group, table);
  if (!(s.min - kSessionReach < g.min + shift && g.max + shift < s.max + kSessionReach)) return false;

  return !same_device_overlap(session, group, shift, clips, table, overlapTolerance);
}

double earliest_clock(const ClipList& session, const std::vector<ClipAudio>& audio) {
  double earliest = kNoClock;
  for (std::uint64_t c : session)
    if (audio[c].hasClock) earliest = std::min(earliest, audio[c].clockStart);
  return earliest;
}

// Larger groups first, then longer ones; ties keep the representative order.
std::vector<std::size_t> group_order(const std::vector<ClipList>& groups,
                                     const std::vector<ClipPlacement>& table) {
  std::vector<double> totals;
  for (const ClipList& g : groups) totals.push_back(total_duration(g, table));
  std::vector<std::size_t> order(groups.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    if (groups[x].size() != groups[y].size()) return groups[x].size() > groups[y].size();
    return totals[x] > totals[y];
  });
  return order;
}

// Takes the groups in order: each joins the first session that accepts it by
// clock, or starts a session of its own; single clips that no session takes
// are returned for the caller to append.
ClipList place_groups_by_clock(const std::vector<ClipList>& groups, const std::vector<std::size_t>& order,
                               const std::vector<ClipInput>& clips, const std::vector<ClipAudio>& audio,
                               const SyncOptions& options, std::vector<ClipPlacement>& table, bool debug,
                               std::vector<ClipList>& sessions) {
  ClipList singles;
  for (std::size_t gi : order) {
    const ClipList& g = groups[gi];
    bool placed = false;
    if (g.size() >= 2 || options.placeUnsyncedByTime) {
      for (std::size_t e = 0; e < sessions.size() && !placed; ++e) {
        double shift = 0.0;
        if (!clock_shift(g, sessions[e], clips, audio, table, options.overlapTolerance, shift)) continue;
        if (debug)
          write_stderr_line("group of " + std::to_string(g.size()) + " joins shoot " + std::to_string(e + 1) +
                            " by camera clock");
        for (std::uint64_t y : g) {
          table[y].offset += shift;
          if (table[y].status != ClipStatus::synced) table[y].status = ClipStatus::placedByTime;
        }
        sessions[e].insert(sessions[e].end(), g.begin(), g.end());
        placed = true;
      }
    }
    if (placed) continue;
    if (g.size() == 1)
      singles.push_back(g[0]);
    else
      sessions.push_back(g);
  }
  return singles;
}

// Singles follow the first session by recording time, 1 s apart; those
// without a clock come last, in the order the groups were taken.
void append_singles(ClipList singles, const std::vector<ClipAudio>& audio, std::vector<ClipPlacement>& table,
                    ClipList& first) {
  double end = first.empty() ? 0.0 : extent_of(first, table).max;
  std::stable_sort(singles.begin(), singles.end(), [&](std::uint64_t x, std::uint64_t y) {
    const double kx = audio[x].hasClock ? audio[x].clockStart : kNoClock;
    const double ky = audio[y].hasClock ? audio[y].clockStart : kNoClock;
    return kx < ky;
  });
  for (std::uint64_t u : singles) {
    if (!first.empty()) end += 1.0;
    table[u].offset = end;
    first.push_back(u);
    end += table[u].duration;
  }
}

}  // namespace

std::int32_t place_clips(const std::vector<ClipInput>& clips, const std::vector<ClipAudio>& audio,
                         const SyncOptions& options, std::vector<ClipPlacement>& table, bool debug) {
  for (ClipPlacement& p : table) p.status = ClipStatus::unsynced;
  const std::vector<ClipList> groups = collect_groups(table);
  const std::vector<std::size_t> order = group_order(groups, table);

  std::vector<ClipList> sessions;
  ClipList singles = place_groups_by_clock(groups, order, clips, audio, options, table, debug, sessions);
  if (sessions.empty()) sessions.emplace_back();
  append_singles(std::move(singles), audio, table, sessions.front());
  return lay_out_sessions(sessions, audio, options.sessionGap, table);
}

std::int32_t lay_out_sessions(const std::vector<ClipList>& sessions, const std::vector<ClipAudio>& audio,
                              double sessionGap, std::vector<ClipPlacement>& table) {
  std::vector<double> clocks;
  for (const ClipList& s : sessions) clocks.push_back(earliest_clock(s, audio));
  std::vector<std::size_t> sessionOrder(sessions.size());
  for (std::size_t i = 0; i < sessionOrder.size(); ++i) sessionOrder[i] = i;
  std::stable_sort(sessionOrder.begin(), sessionOrder.end(),
                   [&](std::size_t x, std::size_t y) { return clocks[x] < clocks[y]; });

  double acc = 0.0;
  std::int32_t count = 0;
  for (std::size_t h = 0; h < sessionOrder.size(); ++h) {
    const ClipList& s = sessions[sessionOrder[h]];
    const Extent e = extent_of(s, table);
    for (std::uint64_t k : s) {
      table[k].session = static_cast<std::int32_t>(h + 1);
      table[k].sessionStart = table[k].offset - e.min;
      table[k].start = (table[k].offset + acc) - e.min;
    }
    acc += (e.max - e.min) + sessionGap;
    if (!s.empty()) ++count;
  }
  return count;
}

}  // namespace velmo
