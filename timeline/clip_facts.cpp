#include "timeline/clip_facts.h"

#include <algorithm>
#include <map>

namespace velmo {
namespace {

// A session is founded by one group; every other group of two or more clips
// in it joined by camera clock. The founder is the group the placement took
// first: the most clips, then the longest in total, then the lowest
// representative.
void mark_clock_placed_groups(const std::vector<ClipPlacement>& table, std::vector<ClipFacts>& facts) {
  struct Group {
    std::vector<std::size_t> members;
    double total = 0.0;
  };
  std::map<std::int32_t, std::map<std::uint64_t, Group>> sessions;  // session, representative
  for (std::size_t c = 0; c < table.size(); ++c) {
    if (table[c].status != ClipStatus::synced) continue;
    Group& g = sessions[table[c].session][table[c].group];
    g.members.push_back(c);
    g.total += table[c].duration;
  }
  for (const auto& [session, groups] : sessions) {
    const Group* founder = nullptr;
    for (const auto& [representative, g] : groups) {
      const bool first = founder == nullptr || g.members.size() > founder->members.size() ||
                         (g.members.size() == founder->members.size() && g.total > founder->total);
      if (first) founder = &g;
    }
    for (const auto& [representative, g] : groups)
      if (&g != founder)
        for (std::size_t c : g.members) facts[c].groupPlacedByClock = true;
  }
}

}  // namespace

std::vector<ClipFacts> clip_facts(const std::vector<PairTask>& pairs, const std::vector<PairMatch>& scored,
                                  const std::vector<ClipAudio>& audio, float minScore,
                                  const std::vector<ClipPlacement>& table) {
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
    if (m.score >= minScore) ++facts[m.first].matches, ++facts[m.second].matches;
  }
  mark_clock_placed_groups(table, facts);
  return facts;
}

}  // namespace velmo
