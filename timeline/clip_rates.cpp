#include "timeline/clip_rates.h"

#include <algorithm>
#include <cmath>

#include "timeline/disjoint_sets.h"
#include "timeline/group_solver.h"

namespace velmo {
namespace {

// Tuning constant: a pair whose rate disagrees with the solution by more
// than 3 ppm locked onto something else for part of its overlap.
constexpr double kRejectAbove = 3e-6;
// A rate measured over an hour is good to about a hundredth of a ppm; a
// smaller stated spread would let one pair outweigh every other.
constexpr double kSdFloor = 0.01e-6;

}  // namespace

std::vector<ClipRate> solve_clip_rates(std::size_t count, const std::vector<RatedPair>& pairs) {
  std::vector<ClipRate> out(count);
  if (count == 0) return out;
  out[0].known = true;
  // The clips that rated pairs tie to the reference.
  DisjointSets sets(count);
  for (const RatedPair& p : pairs) sets.join(p.first, p.second);
  std::vector<std::size_t> position(count, count), members;
  for (std::size_t k = 0; k < count; ++k) {
    if (sets.root(k) != sets.root(0)) continue;
    position[k] = members.size();
    members.push_back(k);
  }
  if (members.size() < 2) return out;

  std::vector<PairRelation> relations;
  for (const RatedPair& p : pairs) {
    if (position[p.first] == count) continue;
    const double sd = std::max(p.rateSd, kSdFloor);
    relations.push_back(
        PairRelation{position[p.first], position[p.second], std::log1p(p.rate), 1.0 / (sd * sd)});
  }
  const GroupSolution solution = solve_group(members.size(), relations, kRejectAbove);
  std::vector<double> sorted = solution.values;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[(sorted.size() - 1) / 2];
  for (std::size_t k = 0; k < members.size(); ++k) {
    out[members[k]].known = true;
    out[members[k]].drift = std::expm1(solution.values[k] - median);
  }
  return out;
}

}  // namespace velmo
