// The correlation stage: every listed pair cross-correlated, batch by
// FFT-size batch, largest first. Per batch one plan serves every pair; its
// spectra are computed by W spectrum threads and used by W pair threads, in
// slices whose spectra fit the memory budget (one slice when they all fit).
// The algorithms themselves (whitening, matching one pair) live in
// correlation/; this stage owns the threads, the shared spectra and progress.
//
//   std::vector<PairMatch> matches =
//       correlate_pairs(pairs, audio, options.minScore, worker_count(), default_spectrum_budget());
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "correlation/peak_candidates.h"
#include "correlation/real_fft.h"
#include "correlation/whitening.h"
#include "media/clip_audio.h"
#include "timeline/pair_list.h"

namespace velmo {

// One accepted pair.
struct PairMatch {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  double offset = 0.0;  // seconds: start of second minus start of first
  float score = 0.0f;   // peak over the correlation's mean, in standard deviations
};

// Worker threads of each kind: the active processors, 1 to 4.
int worker_count();

// Runs every pair of the list (sorted by fftLog2, largest first; the order
// within each batch may be changed) and returns the pairs that reach
// minScore, in clip order (by first, then second). Starts no thread for an empty list.
// "Matching k of n" progress lines count over the whole list. For the
// refined mode, peaks (when not null) also gets every matched pair's few
// best separated peaks. scored (when not null) gets every pair whose clips
// can overlap, with its best score even below minScore, for explanations.
// Both in clip order too.
std::vector<PairMatch> correlate_pairs(std::vector<PairTask>& pairs, const std::vector<ClipAudio>& audio,
                                       float minScore, int workers, std::uint64_t spectrumBudgetBytes,
                                       std::vector<PairPeaks>* peaks = nullptr,
                                       std::vector<PairMatch>* scored = nullptr);

// The pieces of one slice, for the stage above and its tests.

// Clip index -> whitened spectrum at one transform size. A clip whose
// spectrum could not be allocated holds empty vectors.
using SpectrumCache = std::map<std::uint64_t, ClipSpectrum>;

// Spectra a finished slice leaves to the next. The next slice's spectra are
// written into their memory, already paged in, rather than into fresh pages
// the system must first clear; it takes over only as many as keep the memory
// held within the budget (or within what the slice needs, when that is more).
struct SpareSpectra {
  std::vector<ClipSpectrum> spectra;
  std::uint64_t budgetBytes = 0;
};

// The spectra of the given clips (ascending indices), by `workers` threads,
// in spare memory where spare is given (its spectra are used up or freed).
SpectrumCache whiten_clips(const RealFft& plan, const std::vector<std::uint64_t>& clips,
                           const std::vector<ClipAudio>& audio, int workers, SpareSpectra* spare = nullptr);

// What the pair threads share across batches; finished counts on from batch
// to batch so that progress lines number the whole list.
struct MatchTally {
  std::mutex lock;  // guards finished and matches
  std::uint64_t finished = 0;
  std::vector<PairMatch> matches;
  std::vector<PairPeaks> peaks;   // refined mode only
  std::vector<PairMatch> scored;  // every pair with a window, whatever its score
};

// Matches pairs[range] by `workers` threads against spectra holding both
// clips of every pair; a progress line for every tenth finished pair. With
// keepPeaks, each match's separated peaks go to tally.peaks as well, and a
// pair of long clips whose peak is weak is looked for again through drift.
void match_pairs(const RealFft& plan, const SpectrumCache& spectra, const std::vector<PairTask>& pairs,
                 PairRange range, const std::vector<ClipAudio>& audio, float minScore, int workers,
                 MatchTally& tally, bool keepPeaks = false);

}  // namespace velmo
