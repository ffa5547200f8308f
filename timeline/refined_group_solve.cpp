#include "timeline/refined_group_solve.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/stderr_channels.h"
#include "timeline/agreement_joins.h"
#include "timeline/clip_rates.h"
#include "timeline/group_solver.h"

namespace velmo {
namespace {

using ClipList = std::vector<std::uint64_t>;

// Tuning constants. A pair whose nearest peak lies further than this from
// where the joins put its clips (seconds) is several periods or reflections
// away and says nothing about a millisecond. Two pairs' peaks of one sound
// lie within 0.4 ms of each other (on generated shoots, the distances
// between such peaks fell to what chance gives by then), so a pair further
// off than kRejectAbove stands on another peak.
constexpr double kNearPlacement = 0.005;
constexpr double kRejectAbove = 0.0005;
// The solver drops pairs that stay further off than kDropAbove. Of 3,498
// pairs of generated shoots whose clips keep time, 3,235 stood within
// 0.2 ms of the truth and 17 between 0.2 and 0.5 ms: 14 of those joined
// two cameras in one reverberant room, whose reflections meet near the
// direct sound's peak and shift it. Kept, they pull the clips of pairs that
// agree to a tenth of a millisecond.
constexpr double kDropAbove = 0.0002;

// A pair of a group at the peak nearest to where the placement put its clips.
struct GroupPair {
  PlacedPair placed;
  float score = 0.0f;
  bool weak = false;  // its best peak scores under twice minScore: it gives no rate
};

// Each group's clips in order, the representative first: it is the
// solution's fixed point.
std::map<std::uint64_t, ClipList> groups_of(const std::vector<ClipPlacement>& table) {
  std::map<std::uint64_t, ClipList> groups;
  for (std::uint64_t c = 0; c < table.size(); ++c) groups[table[c].group].push_back(c);
  for (auto& [rep, members] : groups)
    std::stable_partition(members.begin(), members.end(), [&, r = rep](std::uint64_t c) { return c == r; });
  return groups;
}

std::vector<GroupPair> pairs_in_group(const std::vector<PairCandidates>& pairs, std::uint64_t rep,
                                      const std::vector<ClipAudio>& audio,
                                      const std::vector<ClipPlacement>& table,
                                      const std::vector<ClipRefinement>& facts) {
  std::vector<GroupPair> out;
  for (const PairCandidates& p : pairs) {
    if (table[p.first].group != rep || table[p.second].group != rep) continue;
    // Where a peak puts the second clip's first sample, with the drifts
    // known so far, against where it is.
    const double placed = table[p.second].offset - table[p.first].offset;
    const auto off = [&](const CandidateOffset& o) {
      return std::fabs(start_difference(PlacedPair{p.first, p.second, o.offset}, PairDrift{},
                                        facts[p.first].driftPpm * 1e-6, facts[p.second].driftPpm * 1e-6,
                                        audio) -
                       placed);
    };
    const std::vector<CandidateOffset> peaks = p.all();
    const CandidateOffset* nearest = &peaks[0];
    for (const CandidateOffset& o : peaks)
      if (off(o) < off(*nearest)) nearest = &o;
    if (!(off(*nearest) <= kNearPlacement)) continue;
    out.push_back(GroupPair{PlacedPair{p.first, p.second, nearest->offset, nearest->offset - p.best.offset,
                                       facts[p.first].onDirectSound || facts[p.second].onDirectSound},
                            nearest->score, p.weak});
  }
  return out;
}

std::string other_peaks_text(const PairDrift& d) {
  std::string text;
  for (const LinePeak& p : d.otherPeaks)
    text += (text.empty() ? ", other peaks " : " ") + std::to_string(p.shift * 1000.0) + " ms (" +
            std::to_string(p.share) + ")";
  return text;
}

void log_drifts(const std::vector<PlacedPair>& all, const std::vector<ClipInput>& clips,
                const PairDrifts& drifts) {
  for (const PlacedPair& p : all) {
    const PairDrift& d = drifts.of(p);
    if (d.windows == 0) continue;
    write_stderr_line("drift " + clips[p.first].id + " <-> " + clips[p.second].id + ": " +
                      (d.found ? std::to_string(d.rate * 1e6) + " ppm +- " + std::to_string(d.rateSd * 1e6) +
                                     ", first sample at " + std::to_string(d.offset) + " s, score " +
                                     std::to_string(d.score)
                               : std::string("no line")) +
                      ", " + std::to_string(d.agreeing) + " of " + std::to_string(d.windows) + " windows" +
                      (p.besideBest != 0.0
                           ? ", placed " + std::to_string(p.besideBest * 1000.0) + " ms from the best"
                           : std::string()) +
                      other_peaks_text(d));
  }
}

// Whether pairs with at least two other devices hold clip k where the
// solution puts it, within a millisecond, and nearer than `move` seconds
// away, where the joins put it: a pair that agrees with both places within
// a millisecond cannot tell them apart.
bool moved_on_evidence(std::size_t k, double move, const ClipList& members,
                       const std::vector<PairRelation>& relations, const GroupSolution& solution,
                       const std::vector<ClipInput>& clips) {
  std::set<std::string> devices;
  for (std::size_t i = 0; i < relations.size(); ++i) {
    const PairRelation& r = relations[i];
    if (!solution.used[i] || (r.first != k && r.second != k)) continue;
    const double here = solution.residuals[i];
    const double there = r.second == k ? here + move : here - move;
    if (!(std::fabs(here) <= kAgree) || !(std::fabs(here) < std::fabs(there))) continue;
    devices.insert(clips[members[r.first == k ? r.second : r.first]].device);
  }
  return devices.size() >= 2;
}

// In a group without drift, a clip leaves the place the joins gave it, by
// more than kLeastMove, only on the evidence of pairs with two other
// devices. Moves count from the group's median move, not the reference
// clip's: where the solve takes the reference away from the rest, the rest
// move together, and each would seem held by the others. Clips held back
// take their evidence with them: where a few clips moved together and some
// stay, the others are asked again from where those stay, until none more
// stays, so that no clip is left off every pair that placed it.
void hold_unsupported_moves(const ClipList& members, const std::vector<ClipPlacement>& table,
                            const std::vector<PairRelation>& relations, const std::vector<ClipInput>& clips,
                            bool debug, GroupSolution& solution) {
  const double origin = table[members[0]].offset;
  const auto move_of = [&](std::size_t k) {
    return solution.values[k] - (table[members[k]].offset - origin);
  };
  std::vector<double> sorted;
  for (std::size_t k = 0; k < members.size(); ++k) sorted.push_back(move_of(k));
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                   sorted.end());
  const double common = sorted[sorted.size() / 2];
  for (bool held = true; held;) {
    std::vector<double> holds(members.size(), 0.0);
    held = false;
    for (std::size_t k = 0; k < members.size(); ++k) {
      const double move = move_of(k) - common;
      if (std::fabs(move) <= kLeastMove || moved_on_evidence(k, move, members, relations, solution, clips))
        continue;
      if (debug)
        write_stderr_line("solve would move " + clips[members[k]].id + " by " +
                          std::to_string(move * 1000.0) +
                          " ms on one device's word; it stays where the joins put it");
      holds[k] = move;
      held = true;
    }
    for (std::size_t k = 0; k < members.size(); ++k) solution.values[k] -= holds[k];
    fill_residuals(relations, solution);
  }
  const double reference = solution.values[0];
  for (double& v : solution.values) v -= reference;
}

using GroupPairs = std::map<std::uint64_t, std::vector<GroupPair>>;

// Each clip's device as a number, from 0 in the order of first appearance.
std::vector<std::size_t> device_numbers(const std::vector<ClipInput>& clips) {
  std::map<std::string, std::size_t> numbers;
  std::vector<std::size_t> out;
  for (const ClipInput& c : clips) out.push_back(numbers.emplace(c.device, numbers.size()).first->second);
  return out;
}

// The pairs of list that give a rate (a line, and not weak), appended to
// rated with their clips numbered by index (clip -> position).
template <typename Index>
void add_rated_pairs(const std::vector<GroupPair>& list, const PairDrifts& drifts, Index index,
                     std::vector<RatedPair>& rated) {
  for (const GroupPair& g : list) {
    const PairDrift& d = drifts.of(g.placed);
    if (d.found && !g.weak)
      rated.push_back(RatedPair{index(g.placed.first), index(g.placed.second), d.rate, d.rateSd});
  }
}

// Each device's clock from the rates of every group's pairs: a device keeps
// one clock through the shoot, so every pair that shows its drift, in
// whichever group, measures it against its partner's device.
std::vector<ClipRate> device_clocks(const GroupPairs& inGroup, const PairDrifts& drifts,
                                    const std::vector<std::size_t>& devices,
                                    const std::vector<ClipPlacement>& table) {
  const std::size_t count = devices.empty() ? 0 : *std::max_element(devices.begin(), devices.end()) + 1;
  std::vector<RatedPair> rated;
  for (const auto& [rep, list] : inGroup)
    add_rated_pairs(
        list, drifts, [&](std::uint64_t c) { return devices[c]; }, rated);
  std::vector<double> lengths(count, 0.0);
  for (std::size_t c = 0; c < devices.size(); ++c) lengths[devices[c]] += table[c].duration;
  return solve_clip_rates(count, rated, lengths);
}

// Each group's pairs, at the peaks nearest where its clips stand, their
// drifts measured: every group's at once, so the workers share out the
// whole lot.
GroupPairs measured_group_pairs(const std::vector<PairCandidates>& pairs, const std::vector<ClipAudio>& audio,
                                const std::vector<ClipPlacement>& table,
                                const std::vector<ClipRefinement>& facts, PairDrifts& drifts,
                                std::vector<PlacedPair>& all) {
  GroupPairs inGroup;
  for (const auto& [rep, members] : groups_of(table)) {
    if (members.size() < 2) continue;
    std::vector<GroupPair>& list = inGroup[rep] = pairs_in_group(pairs, rep, audio, table, facts);
    for (const GroupPair& g : list) all.push_back(g.placed);
  }
  drifts.measure(all);
  return inGroup;
}

}  // namespace

void measure_group_drifts(const std::vector<PairCandidates>& pairs, const std::vector<ClipAudio>& audio,
                          const std::vector<ClipPlacement>& table, PairDrifts& drifts) {
  std::vector<PlacedPair> all;
  measured_group_pairs(pairs, audio, table, std::vector<ClipRefinement>(table.size()), drifts, all);
}

void solve_groups(const std::vector<PairCandidates>& pairs, const std::vector<ClipInput>& clips,
                  const std::vector<ClipAudio>& audio, PairDrifts& drifts, std::vector<ClipPlacement>& table,
                  std::vector<ClipRefinement>& facts, bool debug) {
  const std::map<std::uint64_t, ClipList> groups = groups_of(table);
  std::vector<PlacedPair> all;
  GroupPairs inGroup = measured_group_pairs(pairs, audio, table, facts, drifts, all);
  if (debug) log_drifts(all, clips, drifts);
  const std::vector<std::size_t> devices = device_numbers(clips);
  const std::vector<ClipRate> clocks = device_clocks(inGroup, drifts, devices, table);

  for (const auto& [rep, members] : groups) {
    if (members.size() < 2) continue;
    std::map<std::uint64_t, std::size_t> position;
    for (std::size_t k = 0; k < members.size(); ++k) position[members[k]] = k;
    const std::vector<GroupPair>& list = inGroup[rep];

    std::vector<std::size_t> memberDevices;
    std::vector<double> lengths;
    for (std::uint64_t c : members) {
      memberDevices.push_back(devices[c]);
      lengths.push_back(table[c].duration);
    }
    // Where the devices' clocks leave a clip untied, the group's own pairs
    // tell what they can: a clip no pair ties keeps the group's clock.
    std::vector<ClipRate> rates = rates_from_devices(memberDevices, clocks, lengths);
    if (rates.empty()) {
      std::vector<RatedPair> rated;
      add_rated_pairs(
          list, drifts, [&](std::uint64_t c) { return position.at(c); }, rated);
      rates = solve_clip_rates(members.size(), rated, lengths);
    }
    for (std::size_t k = 0; k < members.size(); ++k) {
      if (!rates[k].known) continue;
      if (rates[k].sd == 0.0) {
        if (debug) write_stderr_line("rate of " + clips[members[k]].id + ": the group's clock");
        continue;
      }
      const bool kept = significant_drift(rates[k].drift, rates[k].sd, table[members[k]].duration);
      if (debug)
        write_stderr_line("rate of " + clips[members[k]].id + ": " + std::to_string(rates[k].drift * 1e6) +
                          " ppm +- " + std::to_string(rates[k].sd * 1e6) + (kept ? ", kept" : ", not there"));
      if (!kept) rates[k].drift = 0.0;
    }

    std::vector<PairRelation> relations;
    std::vector<std::optional<double>> atLine;
    for (const GroupPair& g : list) {
      const std::size_t f = position[g.placed.first], s = position[g.placed.second];
      const PairDrift& d = drifts.of(g.placed);
      // Weighed by the root of the score: a stronger pair counts for more,
      // but never enough to outvote several others on its own. A measured
      // line pins the first sample down and weighs by its windows' combined
      // score, on the scale of a whole clips' peak score. Without one, the
      // whole clips' peak of clips whose rates differ is spread over their
      // drift across the overlap and may lie anywhere in it: the pair
      // weighs as a measurement that much less certain.
      const float score = d.found ? d.score : g.score;
      const double blur =
          d.found ? 0.0 : std::fabs(rates[f].drift - rates[s].drift) * placed_overlap(g.placed, audio);
      const double certainty = blur > kRejectAbove ? kRejectAbove / blur : 1.0;
      relations.push_back(PairRelation{f, s,
                                       start_difference(g.placed, d, rates[f].drift, rates[s].drift, audio),
                                       std::sqrt(static_cast<double>(score)) * certainty * certainty});
      // A drifting pair's whole clips' peak, blurred, can lie nearer a
      // reflection than the direct sound, and its line is then read at the
      // reflection. Unless the placement chose that peak on purpose, the
      // line's strongest peak is its second reading: the other pairs decide.
      std::optional<double> own;
      if (!g.placed.chosen) own = line_start_difference(g.placed, d, rates[f].drift, rates[s].drift, audio);
      atLine.push_back(own && std::fabs(*own - relations.back().difference) > kRejectAbove ? own
                                                                                           : std::nullopt);
    }
    // Pairs the placement has moved off (a clip taken to another peak) may
    // leave a clip of the group untied; the group then keeps the joins'
    // places rather than solve parts against each other by nothing.
    if (!connected(members.size(), relations, std::vector<bool>(relations.size(), true))) {
      if (debug)
        write_stderr_line("group of " + clips[rep].id + ": its pairs do not tie every clip; as joined");
      continue;
    }
    GroupSolution solution = solve_group_with_second_readings(members.size(), relations, atLine, kDropAbove);
    const double origin = table[rep].offset;
    const bool drifting =
        std::any_of(rates.begin(), rates.end(), [](const ClipRate& r) { return r.drift != 0.0; });
    if (!drifting) hold_unsupported_moves(members, table, relations, clips, debug, solution);
    const std::vector<double> worst = worst_residuals(members.size(), relations, solution);
    for (std::size_t k = 0; k < members.size(); ++k) {
      table[members[k]].offset = origin + solution.values[k];
      facts[members[k]].residualMs = worst[k] * 1000.0;
      facts[members[k]].driftPpm = rates[k].drift * 1e6;
    }
  }
}

}  // namespace velmo
