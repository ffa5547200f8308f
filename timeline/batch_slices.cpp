/*
 * Plans how a batch of clip pairs is split so that the spectra held at once stay within a memory
 * limit. The byte budget becomes a clip count, the pairs are sorted so that those sharing clips
 * lie close together, and a single pass then cuts them into consecutive slices. Sorting must come
 * before cutting, since slices are ranges of positions in the pair list.
 */
#include "timeline/batch_slices.h"

#include <algorithm>
#include <utility>

#include "platform/memory.h"

namespace velmo {
namespace {

// Assumed when the machine does not tell its memory size.
constexpr std::uint64_t kFallbackPhysicalMemory = std::uint64_t{4} << 30;

// Tuning constant: past this, recomputing a shared clip's spectrum in a later
// slice costs less than the memory it would hold.
constexpr std::uint64_t kMaxSpectrumBudget = std::uint64_t{1} << 30;

std::vector<std::uint64_t> distinct_clips(const std::vector<PairTask>& pairs, PairRange range) {
  std::vector<std::uint64_t> clips;
  for (std::size_t p = range.begin; p < range.end; ++p) {
    clips.push_back(pairs[p].first);
    clips.push_back(pairs[p].second);
  }
  std::sort(clips.begin(), clips.end());
  clips.erase(std::unique(clips.begin(), clips.end()), clips.end());
  return clips;
}

}  // namespace

std::size_t spectra_within_budget(std::uint64_t budgetBytes, std::int32_t fftLog2) {
  // A spectrum holds N/2 real and N/2 imaginary floats.
  const std::uint64_t spectrumBytes = (std::uint64_t{1} << fftLog2) * sizeof(float);
  // At fftLog2 20 a spectrum takes 4 MiB, so 1 GiB fits 256. A budget below two spectra still
  // gives 2.
  const std::uint64_t fit = budgetBytes / spectrumBytes;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(fit, 2, SIZE_MAX));
}

std::uint64_t default_spectrum_budget() {
  const std::uint64_t physical = physical_memory_bytes();
  // A machine with 2 GiB gets 512 MiB; from 4 GiB upwards the cap decides.
  return std::min((physical > 0 ? physical : kFallbackPhysicalMemory) / 4, kMaxSpectrumBudget);
}

void order_for_slices(std::vector<PairTask>& pairs, PairRange batch, std::size_t maxClips) {
  const std::vector<std::uint64_t> clips = distinct_clips(pairs, batch);
  if (clips.size() <= maxClips) return;
  // Two blocks together hold at most maxClips clips when maxClips is 2 or more, so the pairs of
  // one block pair can share a slice. The floor of 1 prevents a division by zero.
  const std::size_t block = std::max<std::size_t>(1, maxClips / 2);
  // Blocks go by rank among the batch's clips, not by clip index: with clips 3, 5, 8, 9, 12 and a
  // block of 2, clip 9 has rank 3 and falls in block 1.
  auto blockOf = [&](std::uint64_t clip) {
    return static_cast<std::size_t>(std::lower_bound(clips.begin(), clips.end(), clip) - clips.begin()) /
           block;
  };
  auto tile = [&](const PairTask& t) {
    const std::size_t a = blockOf(t.first), b = blockOf(t.second);
    return std::make_pair(std::min(a, b), std::max(a, b));
  };
  // Stability keeps the earlier order inside each block pair, so the result is repeatable; pairs
  // outside the batch are not touched.
  std::stable_sort(pairs.begin() + static_cast<std::ptrdiff_t>(batch.begin),
                   pairs.begin() + static_cast<std::ptrdiff_t>(batch.end),
                   [&](const PairTask& x, const PairTask& y) { return tile(x) < tile(y); });
}

std::vector<SpectrumSlice> cut_slices(const std::vector<PairTask>& pairs, PairRange batch,
                                      std::size_t maxClips) {
  std::vector<SpectrumSlice> slices;
  std::vector<std::uint64_t> held;  // distinct clips of the open slice, ascending
  std::size_t sliceBegin = batch.begin;
  auto holds = [&](std::uint64_t clip) { return std::binary_search(held.begin(), held.end(), clip); };
  auto add = [&](std::uint64_t clip) {
    if (!holds(clip)) held.insert(std::upper_bound(held.begin(), held.end(), clip), clip);
  };
  for (std::size_t p = batch.begin; p < batch.end; ++p) {
    const PairTask& t = pairs[p];
    // Counts the clips this pair would bring in, taking a clip paired with itself once.
    const std::size_t added = (holds(t.first) ? 0u : 1u) + (t.second == t.first || holds(t.second) ? 0u : 1u);
    // With maxClips 3, pairs (0,1), (0,2), (3,4) are cut before the third, which would raise 3
    // clips to 5. An empty slice always accepts its first pair, so no slice is without pairs.
    if (!held.empty() && held.size() + added > maxClips) {
      slices.push_back({{sliceBegin, p}, std::move(held)});
      held.clear();
      sliceBegin = p;
    }
    add(t.first);
    add(t.second);
  }
  // Closes the slice still open after the last pair; an empty batch yields no slices.
  if (sliceBegin < batch.end) slices.push_back({{sliceBegin, batch.end}, std::move(held)});
  return slices;
}

}  // namespace velmo
