// The pair list: every pair of clips from different devices whose analysis
// signals both last at least two seconds, each with the transform size that
// holds both signals end to end, sorted into FFT-size batches, largest first.
// It lists pairs only; correlating them is the correlation stage's work.
//
//   std::vector<PairTask> pairs = build_pair_list(clips, audio);
//   for (const PairRange& batch : fft_batches(pairs)) run_batch(batch);
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/analysis_resample.h"
#include "media/clip_audio.h"
#include "timeline/sync_request.h"

namespace velmo {

// Two seconds of analysis signal: the least overlap a match may rest on, so
// clips shorter than that are not paired at all.
inline constexpr std::size_t kMinPairSamples = static_cast<std::size_t>(2 * kAnalysisRate);

// One pair of clips to correlate.
struct PairTask {
  std::uint64_t first = 0;  // the clip with more analysis samples (tie: lower index)
  std::uint64_t second = 0;
  std::int32_t fftLog2 = 0;  // transform size N = 2^fftLog2 >= both lengths summed
};

// A run of consecutive entries of the pair list: [begin, end).
struct PairRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The pairs in clip order (i < j), then sorted stably by fftLog2, largest first.
// Counted per device group before anything is allocated: a list that, with
// the pairs' scores, would not fit in usable_memory_bytes() ends the run
// through fatal_error.
std::vector<PairTask> build_pair_list(const std::vector<ClipInput>& clips,
                                      const std::vector<ClipAudio>& audio);

// The maximal runs of equal fftLog2, in list order.
std::vector<PairRange> fft_batches(const std::vector<PairTask>& pairs);

}  // namespace velmo
