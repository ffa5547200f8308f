#include "timeline/refined_placement.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/stderr_channels.h"
#include "timeline/agreement_joins.h"
#include "timeline/clock_check.h"
#include "timeline/clock_displacement.h"
#include "timeline/clock_settled_pairs.h"
#include "timeline/clock_window_search.h"
#include "timeline/echo_choice.h"
#include "timeline/joins.h"
#include "timeline/pair_candidates.h"
#include "timeline/pair_drifts.h"
#include "timeline/placement.h"
#include "timeline/refined_group_solve.h"
#include "timeline/sound_contradicted_pairs.h"

namespace velmo {
namespace {

// Groups numbered from 1 in the order of their first clip.
void number_groups(const std::vector<ClipPlacement>& table, std::vector<ClipRefinement>& facts) {
  std::map<std::uint64_t, std::int32_t> numbers;
  for (std::uint64_t c = 0; c < table.size(); ++c) {
    const auto it = numbers.emplace(table[c].group, static_cast<std::int32_t>(numbers.size() + 1)).first;
    facts[c].group = it->second;
  }
}

// A weak pair that nothing confirmed still places two clips that nothing
// else placed, as the default mode does; it never pulls a clip into a group
// of several. Strongest first.
void join_lone_weak(const std::vector<PairCandidates>& pairs, const std::vector<ClipInput>& clips,
                    const SyncOptions& options, std::vector<ClipPlacement>& table, bool debug,
                    std::vector<PairMatch>& joined) {
  std::vector<PairMatch> weak;
  for (const PairCandidates& p : pairs)
    if (p.weak && !p.ambiguous()) weak.push_back(PairMatch{p.first, p.second, p.best.offset, p.best.score});
  std::stable_sort(weak.begin(), weak.end(),
                   [](const PairMatch& a, const PairMatch& b) { return a.score > b.score; });
  for (const PairMatch& m : weak) {
    if (members_of(table, table[m.first].group).size() != 1 ||
        members_of(table, table[m.second].group).size() != 1)
      continue;
    std::vector<PairMatch> one{m};
    join_clips(one, clips, options, table, debug, &joined);
  }
}

// Every join by sound: deciding pairs best first, then groups that agreeing
// pairs tie, then weak pairs between clips that nothing else placed. Returns
// the joins made.
std::vector<SoundJoin> join_by_sound(const std::vector<PairCandidates>& pairs,
                                     const std::vector<ClipInput>& clips, const SyncOptions& options,
                                     std::vector<ClipPlacement>& table, bool debug) {
  // Pairs are in clip order, so equal scores keep one order on every run.
  std::vector<PairMatch> deciding;
  for (const PairCandidates& p : pairs)
    if (p.decides()) deciding.push_back(PairMatch{p.first, p.second, p.best.offset, p.best.score});
  std::vector<PairMatch> joined;
  join_clips(deciding, clips, options, table, debug, &joined);
  std::vector<SoundJoin> made;
  while (join_agreeing(pairs, clips, options, table, debug, &made)) {
  }
  join_lone_weak(pairs, clips, options, table, debug, joined);
  for (const PairMatch& m : joined)
    made.push_back(
        SoundJoin{m.first, m.second, {ClipPair{std::min(m.first, m.second), std::max(m.first, m.second)}}});
  return made;
}

// Drops the pairs that the clocks refuse; returns whether there were any.
bool drop_refused(const std::vector<ClipPair>& refused, std::vector<PairCandidates>& pairs) {
  std::set<std::pair<std::uint64_t, std::uint64_t>> keys;
  for (const ClipPair& r : refused) keys.emplace(r.first, r.second);
  const std::size_t before = pairs.size();
  pairs.erase(
      std::remove_if(pairs.begin(), pairs.end(),
                     [&](const PairCandidates& p) {
                       return keys.count({std::min(p.first, p.second), std::max(p.first, p.second)}) != 0;
                     }),
      pairs.end());
  return pairs.size() != before;
}

}  // namespace

std::int32_t place_refined(const std::vector<ClipInput>& clips, const std::vector<ClipAudio>& audio,
                           const SyncOptions& options, std::vector<PairPeaks> peaks,
                           std::vector<ClipPlacement>& table, std::vector<ClipRefinement>& facts, int workers,
                           bool debug) {
  facts.assign(clips.size(), ClipRefinement{});
  PairDrifts drifts(audio, workers);
  std::vector<PairCandidates> pairs = pair_candidates(std::move(peaks), options.minScore);
  settle_by_clocks(audio, pairs);

  std::vector<SoundJoin> made = join_by_sound(pairs, clips, options, table, debug);
  const auto join_again_without = [&](const std::vector<ClipPair>& refused, const char* why) {
    if (!drop_refused(refused, pairs)) return false;
    if (debug) write_stderr_line(std::string("joins again without the pairs ") + why);
    table = initial_placements(audio);
    made = join_by_sound(pairs, clips, options, table, debug);
    return true;
  };
  join_again_without(clock_contradicted_pairs(pairs, clips, audio, table, options.minScore, debug),
                     "the clocks refuse");
  join_again_without(sound_contradicted_pairs(pairs, clips, table, options.overlapTolerance, debug),
                     "the sound contradicts");
  // Without a refused join its groups may take the next pair that heard the
  // same sound again, so the clocks are asked until they refuse no more.
  while (join_again_without(clock_frame_refused_joins(made, clips, audio, table, debug),
                            "their group's clocks refuse") ||
         join_again_without(clock_displaced_joins(made, clips, audio, table, debug),
                            "two devices' clocks refuse")) {
  }
  measure_group_drifts(pairs, audio, table, drifts);
  const std::vector<ClipPlacement> joined = table;
  choose_direct_sounds(pairs, clips, audio, drifts, table, debug);
  for (std::uint64_t c = 0; c < table.size(); ++c)
    facts[c].onDirectSound = table[c].offset != joined[c].offset;
  solve_groups(pairs, clips, audio, drifts, table, facts, debug);

  std::int32_t sessionCount = place_clips(clips, audio, options, table, debug);
  const std::size_t before = pairs.size();
  search_clock_placed(clips, audio, options, sessionCount, pairs, table, debug);
  if (pairs.size() != before) {
    solve_groups(pairs, clips, audio, drifts, table, facts, debug);
    sessionCount = lay_out_sessions(sessions_in_order(table, sessionCount), audio, options.sessionGap, table);
  }
  number_groups(table, facts);
  return sessionCount;
}

}  // namespace velmo
