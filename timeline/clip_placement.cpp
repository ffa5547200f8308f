#include "timeline/clip_placement.h"

namespace velmo {

std::vector<ClipPlacement> initial_placements(const std::vector<ClipAudio>& audio) {
  std::vector<ClipPlacement> table(audio.size());
  for (std::size_t c = 0; c < audio.size(); ++c) {
    table[c].group = c;
    table[c].duration = audio[c].duration;
  }
  return table;
}

}  // namespace velmo
