#include "timeline/clock_displacement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/stderr_channels.h"
#include "timeline/clock_check.h"

namespace velmo {
namespace {

// Where a clip's first sample stands against its clock, read as stamping
// the first sample and as stamping the last.
using Lags = std::array<double, 2>;

Lags lags_of(std::uint64_t c, const std::vector<ClipAudio>& audio, const std::vector<ClipPlacement>& table) {
  return {clock_lag(c, kFirstSample, audio, table), clock_lag(c, kLastSample, audio, table)};
}

// Whether a device's clock readings can stamp its clips: clips of one
// device never overlap, so readings in order lie at least the earlier
// clip's length apart (first samples) or the later one's (last samples).
bool readable_clock(std::vector<std::uint64_t> own, const std::vector<ClipAudio>& audio,
                    const std::vector<ClipPlacement>& table) {
  std::sort(own.begin(), own.end(),
            [&](std::uint64_t a, std::uint64_t b) { return audio[a].clockStart < audio[b].clockStart; });
  bool first = true, last = true;
  for (std::size_t k = 1; k < own.size(); ++k) {
    const double gap = audio[own[k]].clockStart - audio[own[k - 1]].clockStart;
    first = first && gap >= table[own[k - 1]].duration - kClockAgree;
    last = last && gap >= table[own[k]].duration - kClockAgree;
  }
  return first || last;
}

// Each clip's joins, by index into made.
std::vector<std::vector<std::size_t>> joins_of(const std::vector<SoundJoin>& made, std::size_t count) {
  std::vector<std::vector<std::size_t>> out(count);
  for (std::size_t j = 0; j < made.size(); ++j) {
    out[made[j].kept].push_back(j);
    out[made[j].moved].push_back(j);
  }
  return out;
}

// The clips that the joins but the one at skip tie to clip from.
std::vector<bool> tied_to(std::uint64_t from, std::size_t skip, const std::vector<SoundJoin>& made,
                          const std::vector<std::vector<std::size_t>>& joins) {
  std::vector<bool> in(joins.size(), false);
  in[from] = true;
  for (std::vector<std::uint64_t> next{from}; !next.empty();) {
    const std::uint64_t c = next.back();
    next.pop_back();
    for (std::size_t j : joins[c]) {
      const std::uint64_t other = made[j].kept == c ? made[j].moved : made[j].kept;
      if (j == skip || in[other]) continue;
      in[other] = true;
      next.push_back(other);
    }
  }
  return in;
}

// How far one device's clock says a join moved the clips on its moved side
// from those on its kept side, read either way; nothing where the device has
// no clocked clip on one side.
std::optional<Lags> device_move(const std::vector<std::uint64_t>& own, const std::vector<bool>& kept,
                                const std::vector<bool>& moved, const std::vector<ClipAudio>& audio,
                                const std::vector<ClipPlacement>& table) {
  std::array<std::vector<double>, 2> keptLags, movedLags;
  for (std::uint64_t c : own) {
    if (!kept[c] && !moved[c]) continue;
    const Lags lags = lags_of(c, audio, table);
    for (std::size_t s = 0; s < 2; ++s) (kept[c] ? keptLags : movedLags)[s].push_back(lags[s]);
  }
  if (keptLags[0].empty() || movedLags[0].empty()) return std::nullopt;
  Lags move{};
  for (std::size_t s = 0; s < 2; ++s) move[s] = upper_median(movedLags[s]) - upper_median(keptLags[s]);
  return move;
}

// The readable devices' clocked clips, by device.
std::map<std::string, std::vector<std::uint64_t>> readable_clocks(const std::vector<ClipInput>& clips,
                                                                  const std::vector<ClipAudio>& audio,
                                                                  const std::vector<ClipPlacement>& table) {
  std::map<std::string, std::vector<std::uint64_t>> clocked;
  for (std::uint64_t c = 0; c < clips.size(); ++c)
    if (audio[c].hasClock) clocked[clips[c].device].push_back(c);
  for (auto it = clocked.begin(); it != clocked.end();)
    it = readable_clock(it->second, audio, table) ? std::next(it) : clocked.erase(it);
  return clocked;
}

// The distance from their clocks (first samples) that clips of three
// devices or more, and more than half of the group's clocked clips, stand
// within kClockWitnesses of; none where no such distance is.
std::optional<double> group_clock(const std::vector<std::uint64_t>& members,
                                  const std::vector<ClipInput>& clips, const std::vector<ClipAudio>& audio,
                                  const std::vector<ClipPlacement>& table) {
  std::size_t mostDevices = 0, clipsThere = 0;
  double lag = 0.0;
  for (std::uint64_t c : members) {
    std::set<std::string> devices;
    std::size_t near = 0;
    for (std::uint64_t d : members)
      if (std::fabs(lags_of(d, audio, table)[0] - lags_of(c, audio, table)[0]) <= kClockWitnesses) {
        devices.insert(clips[d].device);
        ++near;
      }
    if (devices.size() > mostDevices) {
      mostDevices = devices.size();
      clipsThere = near;
      lag = lags_of(c, audio, table)[0];
    }
  }
  if (mostDevices < 3 || 2 * clipsThere <= members.size()) return std::nullopt;
  return lag;
}

// Whether one side of a join ("here") holds moved clips only, moved alike,
// and the other ("there") clips on the group's clock and none moved: per
// side, how far each moved clip stands off the group's clock, and how many
// clips stand on it.
bool parts_moved_clips(const std::vector<double>& movedHere, std::size_t onClockHere,
                       const std::vector<double>& movedThere, std::size_t onClockThere) {
  if (movedHere.empty() || onClockHere != 0 || !movedThere.empty() || onClockThere == 0) return false;
  const auto [lo, hi] = std::minmax_element(movedHere.begin(), movedHere.end());
  return *hi - *lo <= kClockWitnesses;
}

// Whether two devices' moves, each read either way, agree.
bool two_agree(const std::vector<Lags>& moves) {
  for (std::size_t a = 0; a < moves.size(); ++a)
    for (std::size_t b = a + 1; b < moves.size(); ++b)
      for (double x : moves[a])
        for (double y : moves[b])
          if (std::fabs(x - y) <= kClockWitnesses) return true;
  return false;
}

}  // namespace

std::vector<ClipPair> clock_displaced_joins(const std::vector<SoundJoin>& made,
                                            const std::vector<ClipInput>& clips,
                                            const std::vector<ClipAudio>& audio,
                                            const std::vector<ClipPlacement>& table, bool debug) {
  const std::map<std::string, std::vector<std::uint64_t>> clocked = readable_clocks(clips, audio, table);
  const std::vector<std::vector<std::size_t>> joins = joins_of(made, clips.size());

  // Per group, the join the most devices say moved clips, and whether
  // another join ties with it. A join that brought in clips heard again
  // elsewhere makes every join between them and the rest look moved to the
  // devices on both its sides; the one that parts the most of them is the
  // one that took the wrong moment, and where two part as many the clocks
  // cannot tell which.
  struct Worst {
    std::size_t join = 0;
    std::size_t devices = 0;
    bool tied = false;
  };
  std::map<std::uint64_t, Worst> worst;
  for (std::size_t j = 0; j < made.size(); ++j) {
    const SoundJoin& join = made[j];
    const std::vector<bool> kept = tied_to(join.kept, j, made, joins);
    const std::vector<bool> moved = tied_to(join.moved, j, made, joins);
    bool borneOut = false;
    std::vector<Lags> moves;
    for (const auto& [device, own] : clocked) {
      const std::optional<Lags> move = device_move(own, kept, moved, audio, table);
      if (!move) continue;
      if (std::fabs((*move)[0]) <= kClockAgree || std::fabs((*move)[1]) <= kClockAgree) {
        borneOut = true;
        break;
      }
      moves.push_back(*move);
    }
    if (borneOut || !two_agree(moves)) continue;
    Worst& w = worst[table[join.kept].group];
    if (moves.size() > w.devices)
      w = Worst{j, moves.size(), false};
    else if (moves.size() == w.devices)
      w.tied = true;
  }
  std::vector<ClipPair> refused;
  for (const auto& [group, w] : worst) {
    if (w.tied) continue;
    const SoundJoin& join = made[w.join];
    if (debug)
      write_stderr_line("clock check: the join of " + clips[join.moved].id + " to " + clips[join.kept].id +
                        " moved clips of " + std::to_string(w.devices) + " devices away from their clocks");
    refused.insert(refused.end(), join.madeBy.begin(), join.madeBy.end());
  }
  return refused;
}

std::vector<ClipPair> clock_frame_refused_joins(const std::vector<SoundJoin>& made,
                                                const std::vector<ClipInput>& clips,
                                                const std::vector<ClipAudio>& audio,
                                                const std::vector<ClipPlacement>& table, bool debug) {
  std::map<std::uint64_t, std::vector<std::uint64_t>> groups;
  for (const auto& [device, own] : readable_clocks(clips, audio, table))
    for (std::uint64_t c : own) groups[table[c].group].push_back(c);
  const std::vector<std::vector<std::size_t>> joins = joins_of(made, clips.size());
  std::vector<ClipPair> refused;
  for (auto& [group, members] : groups) {
    std::sort(members.begin(), members.end());
    const std::optional<double> clock = group_clock(members, clips, audio, table);
    if (!clock) continue;
    const auto off = [&](std::uint64_t c) { return lags_of(c, audio, table)[0] - *clock; };
    std::set<std::string> keepingIt;
    for (std::uint64_t c : members)
      if (std::fabs(off(c)) <= kClockAgree) keepingIt.insert(clips[c].device);
    for (std::size_t j = 0; j < made.size(); ++j) {
      const SoundJoin& join = made[j];
      if (table[join.kept].group != group) continue;
      const std::vector<bool> kept = tied_to(join.kept, j, made, joins);
      std::array<std::vector<double>, 2> moved;  // kept side, moved side
      std::array<std::size_t, 2> onClock{};
      for (std::uint64_t c : members) {
        const std::size_t side = kept[c] ? 0 : 1;
        if (std::fabs(off(c)) <= kClockAgree)
          ++onClock[side];
        else if (keepingIt.count(clips[c].device))
          moved[side].push_back(off(c));
      }
      if (!parts_moved_clips(moved[1], onClock[1], moved[0], onClock[0]) &&
          !parts_moved_clips(moved[0], onClock[0], moved[1], onClock[1]))
        continue;
      if (debug)
        write_stderr_line("clock check: the join of " + clips[join.moved].id + " to " + clips[join.kept].id +
                          " moved clips off their group's clocks");
      refused.insert(refused.end(), join.madeBy.begin(), join.madeBy.end());
    }
  }
  return refused;
}

}  // namespace velmo
