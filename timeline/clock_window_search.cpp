#include "timeline/clock_window_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "correlation/window_search.h"
#include "media/analysis_resample.h"
#include "platform/stderr_channels.h"
#include "timeline/agreement_joins.h"
#include "timeline/pair_list.h"

namespace velmo {
namespace {

using ClipList = std::vector<std::uint64_t>;

// Tuning constants. Camera clocks count whole seconds and are set by hand: a
// clock-placed group lies within kClockUncertainty seconds of its place,
// and the window reaches no further: a peak beyond is no clock's error but
// a loop's other period or chance. Window searches of +-2.5 s (10001 lags)
// away from the truth scored 5.7 in the median and 8.4 at most (218 windows
// on generated shoots); at the truth, overlaps of 8 s or more scored 51 and
// up. kWindowScore plays minScore's part for a window: a peak from there
// on is a match, and under twice that it is weak.
constexpr double kClockUncertainty = 1.5;
constexpr float kWindowScore = 10.0f;

// A window's candidates as a pair's, except that any distant peak that is
// itself a match, not only one nearly as high as the best, makes it
// ambiguous: within a window that narrow, a second match is the sound
// repeating (a loop's other bar), which the window cannot tell from the
// first. On the scene shoots a loop's right bar scored 0.52 to 0.65 of the
// wrong one.
PairCandidates window_candidates(const PairPeaks& peaks) {
  PairCandidates c = candidates_of(peaks, kWindowScore);
  for (std::size_t k = 1; k < peaks.peaks.size(); ++k) {
    const PeakCandidate& p = peaks.peaks[k];
    const bool distant = std::llabs(p.peakLag - peaks.peaks[0].peakLag) > kEchoReach;
    if (distant && p.score >= kWindowScore && p.score < kAmbiguousShare * c.best.score)
      c.rivals.push_back({p.lag / kAnalysisRate, p.score});
  }
  return c;
}

// A window match between a clip of the anchored clips and one of the group,
// and the shift of the group that it asks for.
struct WindowPair {
  PairCandidates candidates;
  double shift = 0.0;
};

// The shift that a candidate of a window pair asks of the group: pair.first
// is anchored, pair.second belongs to the group.
double group_shift(const WindowPair& w, const CandidateOffset& o, const std::vector<ClipPlacement>& table) {
  return table[w.candidates.first].offset + o.offset - table[w.candidates.second].offset;
}

// The shift the window pairs settle on: the best pair that decides alone,
// or a weak one that another pair confirms; none when two pairs that decide
// disagree, or when any window is ambiguous: the group's clips hear one
// sound, so a repeat that one window cannot tell apart misleads the others
// alike.
const WindowPair* settled_pair(const std::vector<WindowPair>& found,
                               const std::vector<ClipPlacement>& table) {
  if (std::any_of(found.begin(), found.end(), [](const WindowPair& w) { return w.candidates.ambiguous(); }))
    return nullptr;
  const WindowPair* chosen = nullptr;
  for (const WindowPair& w : found) {
    bool confirmed = !w.candidates.weak;
    for (const WindowPair& other : found) {
      if (&other == &w) continue;
      for (const CandidateOffset& o : other.candidates.all())
        confirmed = confirmed || std::fabs(group_shift(other, o, table) - w.shift) <= kAgree;
    }
    if (!confirmed) continue;
    if (chosen != nullptr && std::fabs(chosen->shift - w.shift) > kAgree) return nullptr;
    if (chosen == nullptr || w.candidates.best.score > chosen->candidates.best.score) chosen = &w;
  }
  return chosen;
}

}  // namespace

std::vector<ClipList> sessions_in_order(const std::vector<ClipPlacement>& table, std::int32_t count) {
  std::vector<ClipList> sessions(static_cast<std::size_t>(count));
  for (std::uint64_t c = 0; c < table.size(); ++c)
    sessions[static_cast<std::size_t>(table[c].session - 1)].push_back(c);
  return sessions;
}

void search_clock_placed(const std::vector<ClipInput>& clips, const std::vector<ClipAudio>& audio,
                         const SyncOptions& options, std::int32_t sessionCount,
                         std::vector<PairCandidates>& pairs, std::vector<ClipPlacement>& table, bool debug) {
  const auto long_enough = [&](std::uint64_t c) { return audio[c].signal.size() >= kMinPairSamples; };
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
      std::vector<WindowPair> found;
      for (std::uint64_t y : g) {
        for (std::uint64_t x : anchored) {
          if (clips[x].device == clips[y].device || !long_enough(x) || !long_enough(y)) continue;
          const double expected = table[y].offset - table[x].offset;
          const WindowMatch m =
              match_near(audio[x].signal, audio[y].signal, expected * kAnalysisRate,
                         kClockUncertainty * kAnalysisRate, static_cast<std::int64_t>(kMinPairSamples));
          if (!m.found || m.peaks.empty()) continue;
          if (debug)
            write_stderr_line("window search: " + clips[x].id + " <-> " + clips[y].id + " score " +
                              std::to_string(m.score) + " clock off by " +
                              std::to_string((m.lag / kAnalysisRate - expected) * 1000.0) + " ms");
          if (!(m.score >= kWindowScore)) continue;
          WindowPair w{window_candidates(PairPeaks{x, y, m.peaks}), 0.0};
          w.shift = group_shift(w, w.candidates.best, table);
          found.push_back(std::move(w));
        }
      }
      const WindowPair* settled = settled_pair(found, table);
      if (settled == nullptr) continue;
      const double correction = settled->shift;
      if (same_device_overlap(anchored, g, correction, clips, table, options.overlapTolerance)) continue;
      const std::uint64_t bx = settled->candidates.first, by = settled->candidates.second;
      const float score = settled->candidates.best.score;
      if (debug)
        write_stderr_line("group of " + std::to_string(g.size()) + " joins by audio near its clock: " +
                          clips[bx].id + " <-> " + clips[by].id + " score " + std::to_string(score));
      for (std::uint64_t y : g) {
        table[y].offset += correction;
        table[y].group = founder;
        table[y].status = ClipStatus::synced;
      }
      table[bx].bestScore = std::max(table[bx].bestScore, score);
      table[by].bestScore = std::max(table[by].bestScore, score);
      pairs.push_back(settled->candidates);
      anchored.insert(anchored.end(), g.begin(), g.end());
    }
  }
}

}  // namespace velmo
