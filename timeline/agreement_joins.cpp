#include "timeline/agreement_joins.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "media/analysis_resample.h"
#include "platform/stderr_channels.h"

namespace velmo {
namespace {

// The shift of moving's group that makes one candidate of a pair between
// the two groups hold.
double shift_for(const PairCandidates& p, const CandidateOffset& o, std::uint64_t moving,
                 const std::vector<ClipPlacement>& table) {
  // A candidate says second starts o.offset after first. With first at 2, an offset of 5 and
  // second at 1, second's group must shift by 6 to put it at 7; if first's group moves instead,
  // the sign turns round.
  if (table[p.second].group == moving) return table[p.first].offset + o.offset - table[p.second].offset;
  return table[p.second].offset - o.offset - table[p.first].offset;
}

// Whether a pair holds a peak at a shift of moving's group.
bool holds(const PairCandidates& p, double shift, std::uint64_t moving,
           const std::vector<ClipPlacement>& table) {
  const std::vector<CandidateOffset> peaks = p.all();
  return std::any_of(peaks.begin(), peaks.end(), [&](const CandidateOffset& o) {
    return std::fabs(shift_for(p, o, moving, table) - shift) <= kAgree;
  });
}

// Whether two shifts are one sound and its early reflections.
bool one_sound(double a, double b) {
  return std::fabs(a - b) * kAnalysisRate <= static_cast<double>(kEchoReach);
}

void merge_groups(std::uint64_t keep, std::uint64_t moving, double shift, std::vector<ClipPlacement>& table) {
  for (ClipPlacement& p : table) {
    if (p.group != moving) continue;
    p.offset += shift;
    p.group = keep;
  }
}

}  // namespace

bool join_agreeing(const std::vector<PairCandidates>& pairs, const std::vector<ClipInput>& clips,
                   const SyncOptions& options, std::vector<ClipPlacement>& table, bool debug,
                   std::vector<SoundJoin>* made) {
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::size_t>> crossing;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::uint64_t ga = table[pairs[i].first].group, gb = table[pairs[i].second].group;
    if (ga != gb) crossing[{std::min(ga, gb), std::max(ga, gb)}].push_back(i);
  }
  for (const auto& [groups, list] : crossing) {
    const std::uint64_t moving = groups.second;
    // A pair's own answer counts when another pair, through other clips,
    // holds a peak at the same shift; an ambiguous pair's answer is not its own.
    std::vector<double> confirmed;
    std::vector<std::size_t> witnesses;
    // Every answer that counts (its shift and pair), and the strongest's witnesses.
    std::vector<std::pair<double, std::size_t>> answers;
    std::size_t strongest = 0;
    std::vector<std::size_t> strongestWitnesses;
    for (std::size_t i : list) {
      if (pairs[i].ambiguous()) continue;
      const double shift = shift_for(pairs[i], pairs[i].best, moving, table);
      std::vector<std::size_t> agreeing;
      for (std::size_t j : list)
        if (j != i && holds(pairs[j], shift, moving, table)) agreeing.push_back(j);
      if (agreeing.empty()) continue;
      agreeing.push_back(i);
      if (std::none_of(confirmed.begin(), confirmed.end(),
                       [&](double s) { return std::fabs(s - shift) <= kAgree; })) {
        confirmed.push_back(shift);
        witnesses = agreeing;
      }
      if (answers.empty() || pairs[i].best.score > pairs[answers[strongest].second].best.score) {
        strongest = answers.size();
        strongestWitnesses = agreeing;
      }
      answers.emplace_back(shift, i);
    }
    // Answers a few milliseconds apart are one sound that the pairs read at
    // different reflections: the strongest answer stands for them where its
    // pair decides on its own (it is not weak), or where every answering
    // pair holds it too. The group solve and the echo choice settle which
    // reflection is the direct sound.
    if (confirmed.size() > 1) {
      const auto& [shift, pair] = answers[strongest];
      if (std::all_of(answers.begin(), answers.end(), [&](const std::pair<double, std::size_t>& a) {
            return one_sound(a.first, shift) &&
                   (!pairs[pair].weak || holds(pairs[a.second], shift, moving, table));
          })) {
        confirmed = {shift};
        witnesses = strongestWitnesses;
      }
    }
    if (confirmed.size() != 1) continue;
    const std::vector<std::uint64_t> fixed = members_of(table, groups.first),
                                     moved = members_of(table, moving);
    if (same_device_overlap(fixed, moved, confirmed[0], clips, table, options.overlapTolerance)) continue;
    if (debug)
      write_stderr_line("join (" + std::to_string(witnesses.size()) +
                        " agreeing pairs): " + clips[groups.first].id + " <-> " + clips[moving].id);
    merge_groups(groups.first, moving, confirmed[0], table);
    if (made) {
      SoundJoin join{groups.first, moving, {}};
      for (std::size_t w : witnesses)
        join.madeBy.push_back(
            ClipPair{std::min(pairs[w].first, pairs[w].second), std::max(pairs[w].first, pairs[w].second)});
      made->push_back(std::move(join));
    }
    for (std::size_t w : witnesses) {
      const float score = pairs[w].best.score;
      table[pairs[w].first].bestScore = std::max(table[pairs[w].first].bestScore, score);
      table[pairs[w].second].bestScore = std::max(table[pairs[w].second].bestScore, score);
    }
    return true;
  }
  return false;
}

}  // namespace velmo
