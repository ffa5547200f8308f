/*
 * Sets up the table of clip placements and answers questions about its groups. Membership is not
 * stored apart: it is found by scanning the table, so changing a clip's group number is enough to
 * move it.
 */
#include "timeline/clip_placement.h"

#include <algorithm>

namespace velmo {

std::vector<ClipPlacement> initial_placements(const std::vector<ClipAudio>& audio) {
  std::vector<ClipPlacement> table(audio.size());
  for (std::size_t c = 0; c < audio.size(); ++c) {
    // A clip's own index is its group number, so groups start out distinct.
    table[c].group = c;
    table[c].duration = audio[c].duration;
  }
  return table;
}

std::vector<std::uint64_t> members_of(const std::vector<ClipPlacement>& table, std::uint64_t group) {
  std::vector<std::uint64_t> members;
  for (std::uint64_t c = 0; c < table.size(); ++c)
    if (table[c].group == group) members.push_back(c);
  return members;
}

bool same_device_overlap(const std::vector<std::uint64_t>& fixed, const std::vector<std::uint64_t>& moving,
                         double shift, const std::vector<ClipInput>& clips,
                         const std::vector<ClipPlacement>& table, double tolerance) {
  for (std::uint64_t x : fixed) {
    for (std::uint64_t y : moving) {
      if (clips[y].device != clips[x].device) continue;
      const double yStart = table[y].offset + shift;
      // Negative when there is a gap: 8 to 12 against 0 to 10 gives 2, while 11 to 12 gives -1.
      const double overlap = std::min(yStart + table[y].duration, table[x].offset + table[x].duration) -
                             std::max(yStart, table[x].offset);
      if (overlap > tolerance) return true;
    }
  }
  return false;
}

}  // namespace velmo
