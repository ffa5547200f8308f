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
  std::vector<std::size_t> order(members.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return solution.values[x] < solution.values[y]; });
  std::size_t median = order[(order.size() - 1) / 2];
  if (order.size() % 2 == 0) {
    const std::size_t upper = order[order.size() / 2];
    if (lengths[members[upper]] > lengths[members[median]]) median = upper;
  }
  // A clip's rate is known about as well as the pairs it keeps say: the
  // inverse of their summed weights is its variance.
  std::vector<double> weight(members.size(), 0.0);
  for (std::size_t i = 0; i < relations.size(); ++i) {
    if (!solution.used[i]) continue;
    weight[relations[i].first] += relations[i].weight;
    weight[relations[i].second] += relations[i].weight;
  }
  for (std::size_t k = 0; k < members.size(); ++k) {
    out[members[k]].known = true;
    out[members[k]].drift = rate_from_logarithm(solution.values[k] - solution.values[median]);
    out[members[k]].sd = k == median ? 0.0 : std::sqrt(1.0 / weight[k] + 1.0 / weight[median]);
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

}  // namespace velmo
