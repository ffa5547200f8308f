#include "timeline/clip_facts.h"

#include <algorithm>

namespace velmo {

std::vector<ClipFacts> clip_facts(const std::vector<PairTask>& pairs, const std::vector<PairMatch>& scored,
                                  const std::vector<ClipAudio>& audio) {
  std::vector<ClipFacts> facts(audio.size());
  for (std::size_t c = 0; c < audio.size(); ++c) {
    const std::vector<float>& signal = audio[c].signal;
    facts[c].tooShort = signal.size() < kMinPairSamples;
    facts[c].silent = std::all_of(signal.begin(), signal.end(), [](float x) { return x == 0.0f; });
  }
  for (const PairTask& p : pairs) facts[p.first].paired = facts[p.second].paired = true;

  auto offer = [&](std::uint64_t clip, std::uint64_t partner, float score) {
    ClipFacts& f = facts[clip];
    // Ties go to the lower clip index: the pair threads finish in no fixed order.
    const bool better =
        score > f.bestScore || (score == f.bestScore && static_cast<std::int64_t>(partner) < f.bestPartner);
    if (f.bestPartner < 0 || better) {
      f.bestScore = score;
      f.bestPartner = static_cast<std::int64_t>(partner);
    }
  };
  for (const PairMatch& m : scored) {
    offer(m.first, m.second, m.score);
    offer(m.second, m.first, m.score);
  }
  return facts;
}

}  // namespace velmo
