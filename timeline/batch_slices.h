// Slices of an FFT-size batch, so that the batch's spectra never take more
// memory than a budget. A long recording paired with a hundred camera clips
// would otherwise hold a hundred large spectra at once. The batch's pairs are
// reordered so that pairs sharing clips sit together, then cut into runs
// whose distinct clips' spectra fit the budget; each slice computes, uses and
// frees its own spectra. A clip needed by two slices gets its spectrum twice;
// spectra are deterministic, so every match is what one unsliced pass gives.
// It only plans: computing the spectra and matching are the stage's work.
//
//   const std::size_t fit = spectra_within_budget(budgetBytes, batchLog2);
//   order_for_slices(pairs, batch, fit);
//   for (const SpectrumSlice& slice : cut_slices(pairs, batch, fit)) run_slice(slice);
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "timeline/pair_list.h"

namespace velmo {

struct SpectrumSlice {
  PairRange pairs;                   // positions in the pair list
  std::vector<std::uint64_t> clips;  // the distinct clips of those pairs, ascending
};

// How many spectra of size 2^fftLog2 fit the budget; never fewer than the
// two that one pair needs.
std::size_t spectra_within_budget(std::uint64_t budgetBytes, std::int32_t fftLog2);

// The spectrum budget of a run on this machine: a quarter of physical memory,
// at most 1 GiB, so that a long shoot stays within what an editing laptop
// spares while the host application runs beside the engine.
std::uint64_t default_spectrum_budget();

// Reorders the batch's pairs (their order within a batch is free) so that a
// slice of at most maxClips clips covers as many pairs as it can: the batch's
// clips are cut into blocks of maxClips / 2 and the pairs taken block pair by
// block pair. Leaves the order alone when all the batch's clips fit at once.
void order_for_slices(std::vector<PairTask>& pairs, PairRange batch, std::size_t maxClips);

// Consecutive slices covering the batch, each with at most maxClips (>= 2)
// distinct clips.
std::vector<SpectrumSlice> cut_slices(const std::vector<PairTask>& pairs, PairRange batch,
                                      std::size_t maxClips);

}  // namespace velmo
