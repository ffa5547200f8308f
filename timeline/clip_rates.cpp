#include "timeline/clip_rates.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "timeline/disjoint_sets.h"
#include "timeline/group_solver.h"
#include "timeline/rate_logarithm.h"

namespace velmo {
namespace {

// Tuning constant: a pair whose rate disagrees with the solution by more
// than 3 ppm locked onto something else for part of its overlap.
constexpr double kRejectAbove = 3e-6;
// A rate measured over an hour is good to about a hundredth of a ppm; a
// smaller stated spread would let one pair outweigh every other.
constexpr double kSdFloor = 0.01e-6;

// Which of members (positions in values and lengths) keeps the median
// clock: the middle one by value; of the middle two, the longer.
std::size_t median_clock(const std::vector<std::size_t>& members, const std::vector<double>& values,
                         const std::vector<double>& lengths) {
  std::vector<std::size_t> order = members;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return values[x] < values[y]; });
  std::size_t median = order[(order.size() - 1) / 2];
  if (order.size() % 2 == 0) {
    const std::size_t upper = order[order.size() / 2];
    if (lengths[upper] > lengths[median]) median = upper;
  }
  return median;
}

// Solves the clips of one tied set (indices into the group, in order)
// against the set's median clock.
void solve_tied(const std::vector<std::size_t>& members, const std::vector<RatedPair>& pairs,
                const std::vector<double>& lengths, std::vector<ClipRate>& out) {
  std::vector<std::size_t> position(out.size(), out.size());
  for (std::size_t k = 0; k < members.size(); ++k) position[members[k]] = k;
  std::vector<PairRelation> relations;
  for (const RatedPair& p : pairs) {
    if (position[p.first] == out.size()) continue;
    const double sd = std::max(p.rateSd, kSdFloor);
    relations.push_back(
        PairRelation{position[p.first], position[p.second], rate_logarithm(p.rate), 1.0 / (sd * sd)});
  }
  const GroupSolution solution = solve_group(members.size(), relations, kRejectAbove);
  std::vector<std::size_t> all(members.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  std::vector<double> memberLengths;
  for (std::size_t m : members) memberLengths.push_back(lengths[m]);
  const std::size_t median = median_clock(all, solution.values, memberLengths);
  // A clip's rate against the median is known as well as the pairs that
  // lead there say, however well it is tied to its neighbours.
  const std::vector<double> variance = value_variances(members.size(), relations, solution.used, median);
  for (std::size_t k = 0; k < members.size(); ++k) {
    out[members[k]].known = true;
    out[members[k]].drift = rate_from_logarithm(solution.values[k] - solution.values[median]);
    out[members[k]].sd = std::sqrt(variance[k]);
    out[members[k]].tiedSet = members.front();
  }
}

}  // namespace

std::vector<ClipRate> solve_clip_rates(std::size_t count, const std::vector<RatedPair>& pairs,
                                       const std::vector<double>& lengths) {
  std::vector<ClipRate> out(count);
  // The sets of clips that rated pairs tie together.
  DisjointSets sets(count);
  for (const RatedPair& p : pairs) sets.join(p.first, p.second);
  std::vector<std::vector<std::size_t>> tied(count);
  for (std::size_t k = 0; k < count; ++k) tied[sets.root(k)].push_back(k);
  for (const std::vector<std::size_t>& members : tied)
    if (members.size() >= 2) solve_tied(members, pairs, lengths, out);
  return out;
}

std::vector<ClipRate> rates_from_devices(const std::vector<std::size_t>& devices,
                                         const std::vector<ClipRate>& clocks,
                                         const std::vector<double>& lengths) {
  // The tied set that holds most of the clips.
  std::vector<std::size_t> members;
  for (std::size_t first = 0; first < devices.size(); ++first) {
    if (!clocks[devices[first]].known) continue;
    std::vector<std::size_t> held;
    for (std::size_t k = 0; k < devices.size(); ++k)
      if (clocks[devices[k]].known && clocks[devices[k]].tiedSet == clocks[devices[first]].tiedSet)
        held.push_back(k);
    if (held.size() > members.size()) members = held;
  }
  if (2 * members.size() <= devices.size()) return {};
  std::vector<double> values(devices.size(), 0.0);
  for (std::size_t k : members) values[k] = rate_logarithm(clocks[devices[k]].drift);
  const std::size_t median = median_clock(members, values, lengths);
  const ClipRate& clock = clocks[devices[median]];
  std::vector<ClipRate> out(devices.size());
  for (std::size_t k : members) {
    const ClipRate& own = clocks[devices[k]];
    out[k].known = true;
    out[k].tiedSet = clock.tiedSet;
    out[k].drift = rate_from_logarithm(values[k] - values[median]);
    // A clip of the median's device keeps its clock exactly.
    out[k].sd = devices[k] == devices[median] ? 0.0 : std::sqrt(own.sd * own.sd + clock.sd * clock.sd);
  }
  return out;
}

}  // namespace velmo
