#include "timeline/refined_placement.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "correlation/echo_profile.h"
#include "correlation/window_search.h"
#include "media/analysis_resample.h"
#include "platform/stderr_channels.h"
#include "timeline/clip_rates.h"
#include "timeline/group_solver.h"
#include "timeline/joins.h"
#include "timeline/pair_drifts.h"
#include "timeline/pair_list.h"
#include "timeline/placement.h"

namespace velmo {
namespace {

using ClipList = std::vector<std::uint64_t>;

// Tuning constants, set on generated shoots with known truth.
// Peaks this close (lags, 60 ms) are one sound and its early reflections.
constexpr std::int64_t kEchoReach = 120;
// A peak of such a cluster counts when it reaches this share of the best.
constexpr float kEchoShare = 0.4f;
// A distant peak this close to the best leaves the pair undecided.
constexpr float kAmbiguousShare = 0.8f;
// Seconds within which two measurements of one offset agree.
constexpr double kAgree = 0.002;
// The group solver drops pairs that stay further off than this (seconds).
constexpr double kRejectAbove = 0.001;
// Camera clocks count whole seconds and are set by hand: a clock-placed
// group lies within this many seconds (plus overlapTolerance) of its place.
constexpr double kClockUncertainty = 1.5;
// Window searches of +-2.5 s (10001 lags) away from the truth scored 5.7 in
// the median and 8.4 at most (218 windows on the generated shoots); at the
// truth, overlaps of 8 s or more scored 51 and up. A peak from here on is
// trusted.
constexpr float kWindowScore = 10.0f;

struct Option {
  double offset = 0.0;  // seconds: start of second minus start of first
  float score = 0.0f;
};

// One pair as the refined joins see it: options[0] is its answer, the others
// are distant peaks nearly as high (an ambiguous pair has some).
struct PairOptions {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::vector<Option> options;
  bool ambiguous() const { return options.size() > 1; }
};

class EchoProfiles {
 public:
  explicit EchoProfiles(const std::vector<ClipAudio>& audio) : audio_(audio) {}
  const std::vector<float>& of(std::uint64_t clip) {
    auto it = profiles_.find(clip);
    if (it == profiles_.end())
      it = profiles_.emplace(clip, echo_profile(audio_[clip].signal, kEchoReach + 1)).first;
    return it->second;
  }

 private:
  const std::vector<ClipAudio>& audio_;
  std::map<std::uint64_t, std::vector<float>> profiles_;
};

// The direct sound among a cluster of peaks a few milliseconds apart. The
// clip whose own sound repeats at the cluster's spacing carries the
// reflections; reflections arrive after the direct sound, so they place that
// clip too early: the direct sound is the cluster's latest placement of it.
const PeakCandidate& direct_sound(const PairPeaks& pair, EchoProfiles& echoes) {
  const PeakCandidate& best = pair.peaks[0];
  std::vector<const PeakCandidate*> cluster;
  for (const PeakCandidate& c : pair.peaks)
    if (std::llabs(c.peakLag - best.peakLag) <= kEchoReach && c.score >= kEchoShare * best.score)
      cluster.push_back(&c);
  if (cluster.size() < 2) return best;
  const std::int64_t spacing = std::llabs(cluster[1]->peakLag - best.peakLag);
  const float inFirst = echo_at(echoes.of(pair.first), spacing);
  const float inSecond = echo_at(echoes.of(pair.second), spacing);
  if (inFirst == inSecond) return best;
  // A later second clip is a higher lag; a later first clip, a lower one.
  const auto byLag = [](const PeakCandidate* x, const PeakCandidate* y) { return x->peakLag < y->peakLag; };
  return inSecond > inFirst ? **std::max_element(cluster.begin(), cluster.end(), byLag)
                            : **std::min_element(cluster.begin(), cluster.end(), byLag);
}

std::vector<PairOptions> pair_options(std::vector<PairPeaks>& pairs, const std::vector<ClipAudio>& audio) {
  // The correlation stage hands pairs over in the order they finished.
  std::sort(pairs.begin(), pairs.end(), [](const PairPeaks& x, const PairPeaks& y) {
    return x.first != y.first ? x.first < y.first : x.second < y.second;
  });
  EchoProfiles echoes(audio);
  std::vector<PairOptions> out;
  for (const PairPeaks& p : pairs) {
    if (p.peaks.empty()) continue;
    const PeakCandidate& best = p.peaks[0];
    const PeakCandidate& answer = direct_sound(p, echoes);
    PairOptions o{p.first, p.second, {Option{answer.lag / kAnalysisRate, best.score}}};
    for (const PeakCandidate& c : p.peaks)
      if (std::llabs(c.peakLag - best.peakLag) > kEchoReach && c.score >= kAmbiguousShare * best.score)
        o.options.push_back(Option{c.lag / kAnalysisRate, c.score});
    out.push_back(std::move(o));
  }
  return out;
}

ClipList members_of(const std::vector<ClipPlacement>& table, std::uint64_t group) {
  ClipList members;
  for (std::uint64_t c = 0; c < table.size(); ++c)
    if (table[c].group == group) members.push_back(c);
  return members;
}

void merge_groups(std::uint64_t keep, std::uint64_t moving, double shift, std::vector<ClipPlacement>& table) {
  for (ClipPlacement& p : table) {
    if (p.group != moving) continue;
    p.offset += shift;
    p.group = keep;
  }
}

// The shift of moving's group that makes one option of a pair between the
// two groups hold.
double shift_for(const PairOptions& p, const Option& o, std::uint64_t moving,
                 const std::vector<ClipPlacement>& table) {
  if (table[p.second].group == moving) return table[p.first].offset + o.offset - table[p.second].offset;
  return table[p.second].offset - o.offset - table[p.first].offset;
}

// Joins two groups that the joins kept apart (a weak join, an ambiguous
// pair) when independent pairs between them agree: a decided pair's answer
// that another pair between the same groups confirms, and no other answer
// so confirmed. Returns whether it joined a pair of groups.
bool join_agreeing(const std::vector<PairOptions>& pairs, const std::vector<ClipInput>& clips,
                   const SyncOptions& options, std::vector<ClipPlacement>& table, bool debug) {
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::size_t>> crossing;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::uint64_t ga = table[pairs[i].first].group, gb = table[pairs[i].second].group;
    if (ga != gb) crossing[{std::min(ga, gb), std::max(ga, gb)}].push_back(i);
  }
  for (const auto& [groups, list] : crossing) {
    const std::uint64_t moving = groups.second;
    std::vector<double> confirmed;
    std::vector<std::size_t> witnesses;
    for (std::size_t i : list) {
      if (pairs[i].ambiguous()) continue;
      const double shift = shift_for(pairs[i], pairs[i].options[0], moving, table);
      std::vector<std::size_t> agreeing;
      for (std::size_t j : list) {
        if (j == i) continue;
        for (const Option& o : pairs[j].options)
          if (std::fabs(shift_for(pairs[j], o, moving, table) - shift) <= kAgree) {
            agreeing.push_back(j);
            break;
          }
      }
      if (agreeing.empty()) continue;
      if (std::none_of(confirmed.begin(), confirmed.end(),
                       [&](double s) { return std::fabs(s - shift) <= kAgree; })) {
        confirmed.push_back(shift);
        witnesses = agreeing;
        witnesses.push_back(i);
      }
    }
    if (confirmed.size() != 1) continue;
    const ClipList fixed = members_of(table, groups.first), moved = members_of(table, moving);
    if (same_device_overlap(fixed, moved, confirmed[0], clips, table, options.overlapTolerance)) continue;
    if (debug)
      write_stderr_line("join (" + std::to_string(witnesses.size()) +
                        " agreeing pairs): " + clips[groups.first].id + " <-> " + clips[moving].id);
    merge_groups(groups.first, moving, confirmed[0], table);
    for (std::size_t w : witnesses) {
      const float score = pairs[w].options[0].score;
      table[pairs[w].first].bestScore = std::max(table[pairs[w].first].bestScore, score);
      table[pairs[w].second].bestScore = std::max(table[pairs[w].second].bestScore, score);
    }
    return true;
  }
  return false;
}

// A pair of a group with the option nearest to where the placement put its
// clips, when that is near enough to say something about a millisecond.
struct GroupPair {
  PlacedPair placed;
  float score = 0.0f;
};

// Each group's clips in order, the representative first: it is the
// solution's fixed point.
std::map<std::uint64_t, ClipList> groups_of(const std::vector<ClipPlacement>& table) {
  std::map<std::uint64_t, ClipList> groups;
  for (std::uint64_t c = 0; c < table.size(); ++c) groups[table[c].group].push_back(c);
  for (auto& [rep, members] : groups)
    std::stable_partition(members.begin(), members.end(), [&, r = rep](std::uint64_t c) { return c == r; });
  return groups;
}

std::vector<GroupPair> pairs_in_group(const std::vector<PairOptions>& pairs, std::uint64_t rep,
                                      const std::vector<ClipAudio>& audio,
                                      const std::vector<ClipPlacement>& table,
                                      const std::vector<ClipRefinement>& facts) {
  std::vector<GroupPair> out;
  for (const PairOptions& p : pairs) {
    if (table[p.first].group != rep || table[p.second].group != rep) continue;
    // Where the option puts the second clip's first sample, with the drifts
    // known so far, against where it is.
    const double placed = table[p.second].offset - table[p.first].offset;
    const auto implied = [&](const Option& o) {
      return start_difference(PlacedPair{p.first, p.second, o.offset}, PairDrift{},
                              facts[p.first].driftPpm * 1e-6, facts[p.second].driftPpm * 1e-6, audio);
    };
    const Option* nearest = &p.options[0];
    for (const Option& o : p.options)
      if (std::fabs(implied(o) - placed) < std::fabs(implied(*nearest) - placed)) nearest = &o;
    // A pair several periods or reflections away from the joins' answer
    // says nothing about a millisecond.
    if (!(std::fabs(implied(*nearest) - placed) <= 2.5 * kAgree)) continue;
    out.push_back(GroupPair{PlacedPair{p.first, p.second, nearest->offset}, nearest->score});
  }
  return out;
}

// Solves every group of two or more clips over all its pairs whose lag
// agrees with the joins: first one clock rate per clip from the pairs long
// enough to show their drift, then the starts of the clips' first samples;
// keeps each representative where it is; writes residuals and drifts.
void solve_groups(const std::vector<PairOptions>& pairs, const std::vector<ClipInput>& clips,
                  const std::vector<ClipAudio>& audio, PairDrifts& drifts, std::vector<ClipPlacement>& table,
                  std::vector<ClipRefinement>& facts, bool debug) {
  const std::map<std::uint64_t, ClipList> groups = groups_of(table);
  std::map<std::uint64_t, std::vector<GroupPair>> inGroup;
  std::vector<PlacedPair> all;
  for (const auto& [rep, members] : groups) {
    if (members.size() < 2) continue;
    std::vector<GroupPair>& list = inGroup[rep] = pairs_in_group(pairs, rep, audio, table, facts);
    for (const GroupPair& g : list) all.push_back(g.placed);
  }
  // Every group's pairs at once, so the workers share out the whole lot.
  drifts.measure(all);
  if (debug) {
    for (const PlacedPair& p : all) {
      const PairDrift& d = drifts.of(p);
      if (d.windows == 0) continue;
      write_stderr_line("drift " + clips[p.first].id + " <-> " + clips[p.second].id + ": " +
                        (d.found ? std::to_string(d.rate * 1e6) + " ppm +- " +
                                       std::to_string(d.rateSd * 1e6) + ", first sample at " +
                                       std::to_string(d.offset) + " s, score " + std::to_string(d.score)
                                 : std::string("no line")) +
                        ", " + std::to_string(d.agreeing) + " of " + std::to_string(d.windows) + " windows");
    }
  }

  for (const auto& [rep, members] : groups) {
    if (members.size() < 2) continue;
    std::map<std::uint64_t, std::size_t> position;
    for (std::size_t k = 0; k < members.size(); ++k) position[members[k]] = k;
    const std::vector<GroupPair>& list = inGroup[rep];

    std::vector<RatedPair> rated;
    for (const GroupPair& g : list) {
      const PairDrift& d = drifts.of(g.placed);
      if (d.found)
        rated.push_back(RatedPair{position[g.placed.first], position[g.placed.second], d.rate, d.rateSd});
    }
    const std::vector<ClipRate> rates = solve_clip_rates(members.size(), rated);

    std::vector<PairRelation> relations;
    for (const GroupPair& g : list) {
      const std::size_t f = position[g.placed.first], s = position[g.placed.second];
      const PairDrift& d = drifts.of(g.placed);
      // Weighed by the root of the score: a stronger pair counts for more,
      // but never enough to outvote several others on its own. A measured
      // line pins the first sample down and weighs by its windows' combined
      // score, on the scale of a whole clips' peak score.
      const float score = d.found ? d.score : g.score;
      relations.push_back(PairRelation{f, s,
                                       start_difference(g.placed, d, rates[f].drift, rates[s].drift, audio),
                                       std::sqrt(static_cast<double>(score))});
    }
    const GroupSolution solution = solve_group(members.size(), relations, kRejectAbove);
    const std::vector<double> worst = worst_residuals(members.size(), relations, solution);
    const double origin = table[rep].offset;
    for (std::size_t k = 0; k < members.size(); ++k) {
      table[members[k]].offset = origin + solution.values[k];
      facts[members[k]].residualMs = worst[k] * 1000.0;
      facts[members[k]].driftPpm = rates[k].drift * 1e6;
    }
  }
}

std::vector<ClipList> sessions_in_order(const std::vector<ClipPlacement>& table, std::int32_t count) {
  std::vector<ClipList> sessions(static_cast<std::size_t>(count));
  for (std::uint64_t c = 0; c < table.size(); ++c)
    sessions[static_cast<std::size_t>(table[c].session - 1)].push_back(c);
  return sessions;
}

// Groups placed by clock into a session, searched by audio against the
// session's clips already placed by audio, within the clock's uncertainty.
// A found group joins the session's first group; its pairs join the list.
void search_clock_placed(const std::vector<ClipInput>& clips, const std::vector<ClipAudio>& audio,
                         const SyncOptions& options, std::int32_t sessionCount,
                         std::vector<PairOptions>& pairs, std::vector<ClipPlacement>& table, bool debug) {
  const double reach = kClockUncertainty + options.overlapTolerance;
  for (const ClipList& session : sessions_in_order(table, sessionCount)) {
    std::map<std::uint64_t, ClipList> byGroup;
    for (std::uint64_t c : session)
      if (table[c].status != ClipStatus::unsynced) byGroup[table[c].group].push_back(c);
    std::vector<ClipList> groups;
    for (auto& [rep, members] : byGroup) groups.push_back(std::move(members));
    // The order in which the placement took them: the session's founder first.
    std::vector<double> totals;
    for (const ClipList& g : groups) {
      double sum = 0.0;
      for (std::uint64_t c : g) sum += table[c].duration;
      totals.push_back(sum);
    }
    std::vector<std::size_t> order(groups.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      if (groups[x].size() != groups[y].size()) return groups[x].size() > groups[y].size();
      return totals[x] > totals[y];
    });
    if (order.empty()) continue;

    ClipList anchored = groups[order[0]];
    const std::uint64_t founder = table[anchored[0]].group;
    for (std::size_t k = 1; k < order.size(); ++k) {
      const ClipList& g = groups[order[k]];
      WindowMatch best;
      double expectedBest = 0.0;
      std::uint64_t bx = 0, by = 0;
      for (std::uint64_t y : g) {
        for (std::uint64_t x : anchored) {
          if (clips[x].device == clips[y].device) continue;
          const double expected = table[y].offset - table[x].offset;
          const WindowMatch m = match_near(audio[x].signal, audio[y].signal, expected * kAnalysisRate,
                                           reach * kAnalysisRate, static_cast<std::int64_t>(kMinPairSamples));
          if (!m.found) continue;
          if (debug)
            write_stderr_line("window search: " + clips[x].id + " <-> " + clips[y].id + " score " +
                              std::to_string(m.score) + " clock off by " +
                              std::to_string((m.lag / kAnalysisRate - expected) * 1000.0) + " ms");
          if (m.score >= kWindowScore && m.score > best.score) {
            best = m;
            expectedBest = expected;
            bx = x;
            by = y;
          }
        }
      }
      if (!best.found) continue;
      const double found = best.lag / kAnalysisRate;
      const double correction = found - expectedBest;
      if (same_device_overlap(anchored, g, correction, clips, table, options.overlapTolerance)) continue;
      if (debug)
        write_stderr_line("group of " + std::to_string(g.size()) + " joins by audio near its clock: " +
                          clips[bx].id + " <-> " + clips[by].id + " score " + std::to_string(best.score));
      for (std::uint64_t y : g) {
        table[y].offset += correction;
        table[y].group = founder;
        table[y].status = ClipStatus::synced;
      }
      table[bx].bestScore = std::max(table[bx].bestScore, best.score);
      table[by].bestScore = std::max(table[by].bestScore, best.score);
      pairs.push_back(PairOptions{bx, by, {Option{found, best.score}}});
      anchored.insert(anchored.end(), g.begin(), g.end());
    }
  }
}

void number_groups(const std::vector<ClipPlacement>& table, std::vector<ClipRefinement>& facts) {
  std::map<std::uint64_t, std::int32_t> numbers;
  for (std::uint64_t c = 0; c < table.size(); ++c) {
    const auto it = numbers.emplace(table[c].group, static_cast<std::int32_t>(numbers.size() + 1)).first;
    facts[c].group = it->second;
  }
}

}  // namespace

std::int32_t place_refined(const std::vector<ClipInput>& clips, const std::vector<ClipAudio>& audio,
                           const SyncOptions& options, std::vector<PairPeaks> peaks,
                           std::vector<ClipPlacement>& table, std::vector<ClipRefinement>& facts, int workers,
                           bool debug) {
  facts.assign(clips.size(), ClipRefinement{});
  PairDrifts drifts(audio, workers);
  std::vector<PairOptions> pairs = pair_options(peaks, audio);

  // Decided pairs join as in the default mode, best first; pairs are in
  // clip order, so equal scores keep one order on every run.
  std::vector<PairMatch> decided;
  for (const PairOptions& p : pairs)
    if (!p.ambiguous())
      decided.push_back(PairMatch{p.first, p.second, p.options[0].offset, p.options[0].score});
  join_clips(decided, clips, options, table, debug);
  while (join_agreeing(pairs, clips, options, table, debug)) {
  }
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
