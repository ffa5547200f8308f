#include "timeline/clock_displacement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "platform/stderr_channels.h"
#include "timeline/clock_check.h"

namespace velmo {
namespace {

// Where a clip's first sample stands against its clock, read as stamping
// the first sample and as stamping the last.
using Lags = std::array<double, 2>;

Lags lags_of(std::uint64_t c, const std::vector<ClipAudio>& audio, const std::vector<ClipPlacement>& table) {
  return {table[c].offset - audio[c].clockStart, table[c].offset - (audio[c].clockStart - table[c].duration)};
}

double upper_median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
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

// The clips that the joins but the one at skip tie to clip from.
std::vector<bool> tied_to(std::uint64_t from, std::size_t skip, const std::vector<SoundJoin>& made,
                          std::size_t count) {
  std::vector<bool> in(count, false);
  in[from] = true;
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t j = 0; j < made.size(); ++j) {
      if (j == skip || in[made[j].kept] == in[made[j].moved]) continue;
      in[made[j].kept] = in[made[j].moved] = true;
      grew = true;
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

bool two_agree(const std::vector<Lags>& moves) {
  for (std::size_t a = 0; a < moves.size(); ++a)
    for (std::size_t b = a + 1; b < moves.size(); ++b)
      for (double x : moves[a])
        for (double y : moves[b])
          if (std::fabs(x - y) <= kClockWitnesses) return true;
  return false;
}

}  // namespace

std::vector<ClipPair> clock_displaced_joins(const std::vector<SoundJoin>& made, const std::vector<ClipInput>& clips,
                                            const std::vector<ClipAudio>& audio,
                                            const std::vector<ClipPlacement>& table, bool debug) {
  std::map<std::string, std::vector<std::uint64_t>> clocked;
  for (std::uint64_t c = 0; c < clips.size(); ++c)
    if (audio[c].hasClock) clocked[clips[c].device].push_back(c);
  for (auto it = clocked.begin(); it != clocked.end();)
    it = readable_clock(it->second, audio, table) ? std::next(it) : clocked.erase(it);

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
    const std::vector<bool> kept = tied_to(join.kept, j, made, clips.size());
    const std::vector<bool> moved = tied_to(join.moved, j, made, clips.size());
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

}  // namespace velmo
