// The correlation stage: every listed pair cross-correlated, batch by
// FFT-size batch, largest first. Per batch one plan serves every pair; its
// spectra are computed by W spectrum workers and used by W pair workers, in
// slices whose spectra fit the memory budget (one slice when they all fit).
//
//   std::vector<PairMatch> matches =
//       correlate_pairs(pairs, audio, options, worker_count(), default_spectrum_budget());
#pragma once

#include <cstdint>
#include <vector>

#include "correlation/pair_matching.h"
#include "engine/sync_request.h"
#include "media/clip_audio.h"

namespace velmo {

// Worker threads of each kind: the active processors, 1 to 4.
int worker_count();

// Runs every pair of the list (sorted by fftLog2, largest first; the order
// within each batch may be changed) and returns the pairs that reach
// minScore, in the order they finished. Starts no thread for an empty list.
// "Matching k of n" progress lines count over the whole list.
std::vector<PairMatch> correlate_pairs(std::vector<PairTask>& pairs, const std::vector<ClipAudio>& audio,
                                       const SyncOptions& options, int workers,
                                       std::uint64_t spectrumBudgetBytes);

}  // namespace velmo
