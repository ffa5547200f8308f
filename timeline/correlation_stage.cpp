#include "timeline/correlation_stage.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "correlation/real_fft.h"
#include "correlation/whitening.h"
#include "platform/processors.h"
#include "timeline/pair_list.h"
#include "timeline/batch_slices.h"

namespace velmo {
namespace {

// Tuning constant: the most workers of each kind, whatever the processor count.
constexpr int kMaxWorkers = 4;

template <typename Block>
void run_workers(int workers, void (*body)(Block), const Block& block) {
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(workers));
  for (int w = 0; w < workers; ++w) threads.emplace_back(body, block);
  for (std::thread& t : threads) t.join();
}

}  // namespace

int worker_count() { return std::clamp(active_processor_count(), 1, kMaxWorkers); }

std::vector<PairMatch> correlate_pairs(std::vector<PairTask>& pairs, const std::vector<ClipAudio>& audio,
                                       const SyncOptions& options, int workers,
                                       std::uint64_t spectrumBudgetBytes) {
  std::vector<PairMatch> matches;
  std::mutex matchLock;
  std::uint64_t finishedPairs = 0;

  for (const PairRange& batch : fft_batches(pairs)) {
    const std::int32_t fftLog2 = pairs[batch.begin].fftLog2;
    const RealFft plan(fftLog2);
    const std::size_t maxClips = spectra_within_budget(spectrumBudgetBytes, fftLog2);
    order_for_slices(pairs, batch, maxClips);

    for (const SpectrumSlice& slice : cut_slices(pairs, batch, maxClips)) {
      // Every entry exists before the workers start, so they share the map
      // without a lock; it is freed with the slice.
      SpectrumCache cache;
      for (const std::uint64_t c : slice.clips) cache.emplace(c, ClipSpectrum{});

      std::atomic<std::uint64_t> spectrumCursor{0};
      run_workers(workers, spectrum_worker, SpectrumWorkerBlock{&spectrumCursor, &slice.clips, &audio, &plan, &cache});

      std::atomic<std::uint64_t> pairCursor{slice.pairs.begin};
      run_workers(workers, pair_worker,
                  PairWorkerBlock{&pairCursor, slice.pairs.end, &pairs, &cache, &audio, &plan, &matchLock,
                                  &finishedPairs, &options, &matches});
    }
  }
  return matches;
}

}  // namespace velmo
