/*
 * Turns pairwise differences into one value per clip through the normal equations and a dense
 * Cholesky factor. solve_group alternates a solve over the relations still marked used with fresh
 * residuals for them all, and drops one relation per pass until none may go.
 * solve_group_with_second_readings reruns that whole loop for the alternative readings it tries,
 * while value_variances factors the same kind of matrix once for a reference the caller picks. The
 * used flags and residuals run parallel to relations, so their lengths and order must match.
 */
#include "timeline/group_solver.h"

#include <algorithm>
#include <cmath>

#include "timeline/disjoint_sets.h"

namespace velmo {
namespace {

// The normal equations of the weighted least squares with value[reference]
// held at 0: the weighted graph Laplacian without the reference's row and
// column, and the right-hand side. Unknown index[k] is clip k's value (the
// reference has none).
struct NormalEquations {
  // The clip count, which no row number reaches, marks the reference.
  std::vector<std::size_t> index;
  std::size_t size = 0;
  // a is size by size, row by row, with both triangles filled.
  std::vector<double> a, rhs;
};

NormalEquations normal_equations(std::size_t n, const std::vector<PairRelation>& relations,
                                 const std::vector<bool>& used, std::size_t reference) {
  NormalEquations e;
  e.index.assign(n, n);
  // Skipping the reference closes the gap: four clips with reference 1 get the indices 0, 4, 1, 2.
  for (std::size_t k = 0; k < n; ++k)
    if (k != reference) e.index[k] = e.size++;
  const std::size_t m = e.size;
  e.a.assign(m * m, 0.0);
  e.rhs.assign(m, 0.0);
  for (std::size_t i = 0; i < relations.size(); ++i) {
    if (!used[i]) continue;
    const PairRelation& r = relations[i];
    const double w = r.weight;
    const std::size_t f = e.index[r.first], s = e.index[r.second];
    const bool hasFirst = f != n, hasSecond = s != n;
    // The reference's value is 0, so a relation touching it adds only to the other clip's diagonal
    // and right-hand side. A difference of 2.5 from clip 0 with weight 40 adds 40 and 100, which
    // alone give 100 / 40 = 2.5.
    if (hasFirst) {
      e.a[f * m + f] += w;
      e.rhs[f] -= w * r.difference;
    }
    if (hasSecond) {
      e.a[s * m + s] += w;
      e.rhs[s] += w * r.difference;
    }
    if (hasFirst && hasSecond) {
      e.a[f * m + s] -= w;
      e.a[s * m + f] -= w;
    }
  }
  return e;
}

// In-place Cholesky, a = L L^T with L in the lower triangle, in a fixed
// order; false when a is not positive definite (the group not connected).
bool cholesky(std::vector<double>& a, std::size_t m) {
  for (std::size_t j = 0; j < m; ++j) {
    double d = a[j * m + j];
    for (std::size_t k = 0; k < j; ++k) d -= a[j * m + k] * a[j * m + k];
    // Negated so that NaN fails too; the square root and the divisions by d need a positive pivot.
    if (!(d > 0.0)) return false;
    d = std::sqrt(d);
    a[j * m + j] = d;
    for (std::size_t i = j + 1; i < m; ++i) {
      double v = a[i * m + j];
      for (std::size_t k = 0; k < j; ++k) v -= a[i * m + k] * a[j * m + k];
      a[i * m + j] = v / d;
    }
  }
  return true;
}

// Solves L L^T x = rhs with the factor cholesky left in a.
std::vector<double> cholesky_solve(const std::vector<double>& a, std::size_t m,
                                   const std::vector<double>& rhs) {
  std::vector<double> y(m), x(m);
  for (std::size_t i = 0; i < m; ++i) {
    double v = rhs[i];
    for (std::size_t k = 0; k < i; ++k) v -= a[i * m + k] * y[k];
    y[i] = v / a[i * m + i];
  }
  // Back substitution reads the transpose as a[k * m + i], because the upper triangle still holds
  // the original matrix. The test before the decrement lets the unsigned i reach 0 without
  // wrapping.
  for (std::size_t i = m; i-- > 0;) {
    double v = y[i];
    for (std::size_t k = i + 1; k < m; ++k) v -= a[k * m + i] * x[k];
    x[i] = v / a[i * m + i];
  }
  return x;
}

// Weighted least squares with value[0] held at 0.
std::vector<double> least_squares(std::size_t n, const std::vector<PairRelation>& relations,
                                  const std::vector<bool>& used) {
  std::vector<double> values(n, 0.0);
  if (n < 2) return values;
  NormalEquations e = normal_equations(n, relations, used, 0);
  if (!cholesky(e.a, e.size)) return values;  // not connected: leave every value at 0
  const std::vector<double> x = cholesky_solve(e.a, e.size, e.rhs);
  // Starts at 1 because index[0] lies past the end of x.
  for (std::size_t k = 1; k < n; ++k) values[k] = x[e.index[k]];
  return values;
}

}  // namespace

void fill_residuals(const std::vector<PairRelation>& relations, GroupSolution& s) {
  s.residuals.resize(relations.size());
  for (std::size_t i = 0; i < relations.size(); ++i) {
    const PairRelation& r = relations[i];
    s.residuals[i] = r.difference - (s.values[r.second] - s.values[r.first]);
  }
}

bool connected(std::size_t clipCount, const std::vector<PairRelation>& relations,
               const std::vector<bool>& used) {
  DisjointSets sets(clipCount);
  std::size_t parts = clipCount;
  for (std::size_t i = 0; i < relations.size(); ++i) {
    if (used[i] && sets.join(relations[i].first, relations[i].second)) --parts;
  }
  // No clips at all count as connected.
  return parts <= 1;
}

// Differences 1 (0 to 1), 1 (1 to 2) and 5 (0 to 2) with weights 4, 4 and 1 first give the values
// 0, 1.5, 3 and the residuals -0.5, -0.5, 2. With rejectAbove 0.1 the third goes, and the next
// pass gives 0, 1, 2.
GroupSolution solve_group(std::size_t clipCount, const std::vector<PairRelation>& relations,
                          double rejectAbove) {
  GroupSolution s;
  s.used.assign(relations.size(), true);
  for (;;) {
    s.values = least_squares(clipCount, relations, s.used);
    fill_residuals(relations, s);
    // The worst relation that may go; the first of equals.
    std::size_t worst = relations.size();
    for (std::size_t i = 0; i < relations.size(); ++i) {
      if (!s.used[i] || !(std::fabs(s.residuals[i]) > rejectAbove)) continue;
      if (worst != relations.size() && !(std::fabs(s.residuals[i]) > std::fabs(s.residuals[worst]))) continue;
      // Cleared only for the connectivity test, since one relation at most goes per pass: the next
      // solve may bring the others back within the limit.
      s.used[i] = false;
      const bool stillConnected = connected(clipCount, relations, s.used);
      s.used[i] = true;
      if (stillConnected) worst = i;
    }
    if (worst == relations.size()) return s;
    s.used[worst] = false;
  }
}

GroupSolution solve_group_with_second_readings(std::size_t clipCount, std::vector<PairRelation>& relations,
                                               const std::vector<std::optional<double>>& secondReadings,
                                               double rejectAbove) {
  const auto dropped = [](const GroupSolution& s) { return std::count(s.used.begin(), s.used.end(), false); };
  GroupSolution solution = solve_group(clipCount, relations, rejectAbove);
  // Stops once nothing is dropped, as no reading could then do better.
  for (std::size_t i = 0; i < relations.size() && dropped(solution) != 0; ++i) {
    if (!secondReadings[i]) continue;
    const double first = relations[i].difference;
    relations[i].difference = *secondReadings[i];
    GroupSolution trial = solve_group(clipCount, relations, rejectAbove);
    // A tie keeps the first reading; a reading taken stays in relations for the later trials.
    if (dropped(trial) < dropped(solution))
      solution = std::move(trial);
    else
      relations[i].difference = first;
  }
  return solution;
}

std::vector<double> value_variances(std::size_t clipCount, const std::vector<PairRelation>& relations,
                                    const std::vector<bool>& used, std::size_t reference) {
  std::vector<double> out(clipCount, 0.0);
  NormalEquations e = normal_equations(clipCount, relations, used, reference);
  if (!cholesky(e.a, e.size)) return out;
  for (std::size_t k = 0; k < clipCount; ++k) {
    if (k == reference) continue;
    std::vector<double> unit(e.size, 0.0);
    unit[e.index[k]] = 1.0;
    // Solving against a unit vector gives column k of the inverse, whose entry k is the variance.
    // In a chain 0-1-2 with weights 4 and 1, clip 2 gets 1/4 + 1 = 1.25.
    out[k] = cholesky_solve(e.a, e.size, unit)[e.index[k]];
  }
  return out;
}

std::vector<double> worst_residuals(std::size_t clipCount, const std::vector<PairRelation>& relations,
                                    const GroupSolution& solution) {
  std::vector<double> worst(clipCount, 0.0);
  for (std::size_t i = 0; i < relations.size(); ++i) {
    if (!solution.used[i]) continue;
    const double r = std::fabs(solution.residuals[i]);
    worst[relations[i].first] = std::max(worst[relations[i].first], r);
    worst[relations[i].second] = std::max(worst[relations[i].second], r);
  }
  return worst;
}

}  // namespace velmo
