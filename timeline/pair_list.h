// The pair list: every pair of clips from different devices whose analysis
// signals both last at least two seconds, each with the transform size that
// holds both signals end to end, sorted into FFT-size batches, largest first.
//
//   std::vector<PairTask> pairs = build_pair_list(clips, audio);
//   for (const PairRange& batch : fft_batches(pairs)) run_batch(batch);
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "correlation/pair_matching.h"
#include "engine/sync_request.h"
#include "media/clip_audio.h"

namespace velmo {

// Clips shorter than this many analysis samples (two seconds) are not paired:
// the pair search needs two seconds of overlap.
inline constexpr std::size_t kMinPairSamples = 4000;

// A run of consecutive entries of the pair list: [begin, end).
struct PairRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The smallest k >= 1 with 2^k >= samples.
std::int32_t fft_log2_for(std::uint64_t samples);

// The pairs in clip order (i < j), then sorted stably by fftLog2, largest first.
std::vector<PairTask> build_pair_list(const std::vector<ClipInput>& clips, const std::vector<ClipAudio>& audio);

// The maximal runs of equal fftLog2, in list order.
std::vector<PairRange> fft_batches(const std::vector<PairTask>& pairs);

}  // namespace velmo
