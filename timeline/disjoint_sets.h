// Clips joined pair by pair into sets (union-find): which clips a list of
// pairs ties together.
//
//   DisjointSets sets(clipCount);
//   for (const auto& p : pairs) sets.join(p.first, p.second);
//   if (sets.root(k) == sets.root(0)) ...  // k is tied to clip 0
#pragma once

#include <cstddef>
#include <numeric>
#include <vector>

namespace velmo {

class DisjointSets {
 public:
  explicit DisjointSets(std::size_t count) : parent_(count) {
    std::iota(parent_.begin(), parent_.end(), std::size_t{0});
  }

  // The set's representative; halves the path on the way.
  std::size_t root(std::size_t x) {
    while (parent_[x] != x) x = parent_[x] = parent_[parent_[x]];
    return x;
  }

  // One set of the two; false when they were one already.
  bool join(std::size_t a, std::size_t b) {
    const std::size_t ra = root(a), rb = root(b);
    if (ra == rb) return false;
    parent_[rb] = ra;
    return true;
  }

 private:
  std::vector<std::size_t> parent_;
};

}  // namespace velmo
