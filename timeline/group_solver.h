// The group solver: one value per clip of a group (its start, or its clock
// rate) from measured differences between pairs of clips, by weighted least
// squares over all of them, so that one bad pair cannot move a clip that
// other pairs pin down. Pairs that disagree with the solution by more than a
// limit are dropped one at a time, worst first, and the rest solved again;
// a pair that alone ties a clip to the group is never dropped.
//
//   std::vector<PairRelation> rel = {{0, 1, 2.5, 40.0}, {1, 2, 1.0, 35.0}, {0, 2, 3.5, 20.0}};
//   GroupSolution s = solve_group(3, rel, 0.001);  // s.values: 0, 2.5, 3.5
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace velmo {

// value[second] - value[first] was measured as difference, with a weight > 0.
struct PairRelation {
  std::size_t first = 0;  // positions in the group's clip list
  std::size_t second = 0;
  double difference = 0.0;
  double weight = 1.0;
};

struct GroupSolution {
  std::vector<double> values;     // per clip; the reference (position 0) is 0
  std::vector<bool> used;         // per relation: kept in the final solve
  std::vector<double> residuals;  // per relation: difference - (value[second] - value[first])
};

// Whether the used relations connect every one of clipCount clips.
bool connected(std::size_t clipCount, const std::vector<PairRelation>& relations,
               const std::vector<bool>& used);

// Solves a group of clipCount clips that the relations connect. Relations
// whose residual exceeds rejectAbove are dropped, worst first, while their
// removal leaves the group connected. Deterministic: the same relations in
// the same order give the same bits.
GroupSolution solve_group(std::size_t clipCount, const std::vector<PairRelation>& relations,
                          double rejectAbove);

// The same, where some relations were measured two ways: each second
// reading replaces the first, one relation at a time in order, where that
// leaves fewer relations dropped. relations keeps the readings taken.
GroupSolution solve_group_with_second_readings(std::size_t clipCount, std::vector<PairRelation>& relations,
                                               const std::vector<std::optional<double>>& secondReadings,
                                               double rejectAbove);

// Each relation's residual at the solution's values, as they stand.
void fill_residuals(const std::vector<PairRelation>& relations, GroupSolution& s);

// Per clip, the variance of value[k] - value[reference] when each used
// relation's weight is the inverse of its difference's variance: the
// diagonal of the inverse of the weighted graph Laplacian without the
// reference's row and column (0 for the reference, and for every clip when
// the used relations do not connect them). Pairs add in series and in
// parallel: a clip tied closely to a neighbour that one loose pair ties to
// the reference is known only as well as that loose pair.
std::vector<double> value_variances(std::size_t clipCount, const std::vector<PairRelation>& relations,
                                    const std::vector<bool>& used, std::size_t reference);

// Per clip, the largest |residual| among the used relations that touch it;
// 0 for a clip no used relation touches.
std::vector<double> worst_residuals(std::size_t clipCount, const std::vector<PairRelation>& relations,
                                    const GroupSolution& solution);

}  // namespace velmo
