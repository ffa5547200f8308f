// Pair candidates: what the refined joins keep of each correlated pair. Its
// best peak is its answer, as in the default mode. Beside it: the peaks of
// the cluster around the best (one sound and its early reflections, a few
// milliseconds apart), which other pairs may show to be the direct sound;
// and distant peaks nearly as high as the best (a loop in the music, a
// repeated sound), which make the pair ambiguous: it never decides alone.
// A pair whose best peak stays under twice minScore is weak: it joins only
// where another pair confirms it.
//
//   std::vector<PairCandidates> pairs = pair_candidates(peaks, options.minScore);
//   for (const PairCandidates& p : pairs) if (p.decides()) join(p.first, p.second, p.best.offset);
#pragma once

#include <cstdint>
#include <vector>

#include "correlation/peak_candidates.h"

namespace velmo {

// One peak of a pair, as a placement: the second clip's first sample lies
// offset seconds after the first clip's (at the middle of their overlap,
// when clocks drift).
struct CandidateOffset {
  double offset = 0.0;
  float score = 0.0f;
};

struct PairCandidates {
  std::uint64_t first = 0;  // clip indices
  std::uint64_t second = 0;
  CandidateOffset best;
  std::vector<CandidateOffset> echoes;  // cluster peaks beside the best, best first
  std::vector<CandidateOffset> faint;   // weaker cluster peaks, down to kFaintShare of the best
  std::vector<CandidateOffset> rivals;  // distant peaks nearly as high as the best, best first
  bool weak = false;                    // the best peak scores under twice minScore

  bool ambiguous() const { return !rivals.empty(); }
  // Joins on its own, as the default mode's joins do.
  bool decides() const { return !ambiguous() && !weak; }
  // Every peak the pair keeps: the best, its echoes, its rivals.
  std::vector<CandidateOffset> all() const;
};

// Tuning constants, measured on generated rooms: peaks this close (lags,
// 60 ms) are one sound and its early reflections; a peak of such a cluster
// counts when it reaches this share of the best. A distant peak this close
// to the best leaves the pair undecided: of 1,103 pairs of generated shoots
// scoring twice minScore whose best peak was right, the strongest distant
// peak reached 0.64 of it at the 99th percentile; of the 14 whose best was
// a loop's wrong period or a repeated sound, every one reached 0.72.
inline constexpr std::int64_t kEchoReach = 120;
inline constexpr float kEchoShare = 0.4f;
// A weaker peak of the cluster, down to this share, is faint: a far
// microphone's direct sound that its reflections overpower, but whitening
// leaves peaks as weak beside a strong reflection. Of 176 drifting pairs of
// generated shoots whose windows' line stood over a millisecond off, 169
// showed the right place among its peaks, 4 of them under kEchoShare (0.35
// to 0.39); a far microphone buried in its reflections shows it lower still
// (0.28 in one unseen shoot). Peaks that weak are many (most of the 1,534
// wrong ones), so they never decide alone.
inline constexpr float kFaintShare = 0.25f;
inline constexpr float kAmbiguousShare = 0.7f;
// A match under this many times minScore is weak.
inline constexpr float kWeakFactor = 2.0f;

// One pair's candidates from its peaks (at least one, best first).
PairCandidates candidates_of(const PairPeaks& pair, float minScore);

// The pairs in clip order (first, then second), each with its candidates;
// pairs without a peak are left out. peaks may come in any order.
std::vector<PairCandidates> pair_candidates(std::vector<PairPeaks> peaks, float minScore);

}  // namespace velmo
