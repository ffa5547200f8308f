#include "timeline/group_solver.h"

#include <algorithm>
#include <cmath>

#include "timeline/disjoint_sets.h"

namespace velmo {
namespace {

// Whether the used relations still connect every clip (union-find).
bool connected(std::size_t clipCount, const std::vector<PairRelation>& relations,
               const std::vector<bool>& used) {
  DisjointSets sets(clipCount);
  std::size_t parts = clipCount;
  for (std::size_t i = 0; i < relations.size(); ++i) {
    if (used[i] && sets.join(relations[i].first, relations[i].second)) --parts;
  }
  return parts <= 1;
}

// Weighted least squares with value[0] held at 0: the normal equations are
// the weighted graph Laplacian without its first row and column, which is
// positive definite for a connected group, solved by Cholesky in a fixed order.
std::vector<double> least_squares(std::size_t n, const std::vector<PairRelation>& relations,
                                  const std::vector<bool>& used) {
  std::vector<double> values(n, 0.0);
  if (n < 2) return values;
  const std::size_t m = n - 1;
  std::vector<double> a(m * m, 0.0);
  std::vector<double> rhs(m, 0.0);
  for (std::size_t i = 0; i < relations.size(); ++i) {
    if (!used[i]) continue;
    const PairRelation& r = relations[i];
    const double w = r.weight;
    // Unknown k is the value of clip k + 1; clip 0 is fixed.
    const bool hasFirst = r.first != 0, hasSecond = r.second != 0;
    const std::size_t f = r.first - 1, s = r.second - 1;
    if (hasFirst) {
      a[f * m + f] += w;
      rhs[f] -= w * r.difference;
    }
    if (hasSecond) {
      a[s * m + s] += w;
      rhs[s] += w * r.difference;
    }
    if (hasFirst && hasSecond) {
      a[f * m + s] -= w;
      a[s * m + f] -= w;
    }
  }
  // In-place Cholesky: a = L L^T, L in the lower triangle.
  for (std::size_t j = 0; j < m; ++j) {
    double d = a[j * m + j];
    for (std::size_t k = 0; k < j; ++k) d -= a[j * m + k] * a[j * m + k];
    if (!(d > 0.0)) return values;  // not connected: leave every value at 0
    d = std::sqrt(d);
    a[j * m + j] = d;
    for (std::size_t i = j + 1; i < m; ++i) {
      double v = a[i * m + j];
      for (std::size_t k = 0; k < j; ++k) v -= a[i * m + k] * a[j * m + k];
      a[i * m + j] = v / d;
    }
  }
  std::vector<double> y(m);
  for (std::size_t i = 0; i < m; ++i) {
    double v = rhs[i];
    for (std::size_t k = 0; k < i; ++k) v -= a[i * m + k] * y[k];
    y[i] = v / a[i * m + i];
  }
  for (std::size_t i = m; i-- > 0;) {
    double v = y[i];
    for (std::size_t k = i + 1; k < m; ++k) v -= a[k * m + i] * values[k + 1];
    values[i + 1] = v / a[i * m + i];
  }
  return values;
}

void fill_residuals(const std::vector<PairRelation>& relations, GroupSolution& s) {
  s.residuals.resize(relations.size());
  for (std::size_t i = 0; i < relations.size(); ++i) {
    const PairRelation& r = relations[i];
    s.residuals[i] = r.difference - (s.values[r.second] - s.values[r.first]);
  }
}

}  // namespace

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
      s.used[i] = false;
      const bool stillConnected = connected(clipCount, relations, s.used);
      s.used[i] = true;
      if (stillConnected) worst = i;
    }
    if (worst == relations.size()) return s;
    s.used[worst] = false;
  }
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
