// Sound joins as they were made: the two groups each join merged (a clip of
// each) and the pairs that made it, so that a check of the finished groups
// can refuse a join whole and the joins run again without it.
//
//   std::vector<SoundJoin> made;
//   join_agreeing(pairs, clips, options, table, debug, &made);
#pragma once

#include <cstdint>
#include <vector>

namespace velmo {

struct ClipPair {
  std::uint64_t first = 0;  // clip indices
  std::uint64_t second = 0;
};

struct SoundJoin {
  std::uint64_t kept = 0;        // a clip of the group that stayed
  std::uint64_t moved = 0;       // a clip of the group that moved into it
  std::vector<ClipPair> madeBy;  // the pairs that made the join, lower clip first
};

}  // namespace velmo
