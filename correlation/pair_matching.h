// Pair matching: cross-correlates two clips' whitened spectra, finds the
// strongest peak among the lags where the clips overlap by at least two
// seconds, refines it to a fraction of a sample and rates how far it stands
// out. Pairs that reach minScore become matches.
//
//   PairWorkerBlock block{...};
//   std::thread t(pair_worker, block);
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "correlation/real_fft.h"
#include "correlation/whitening.h"
#include "engine/sync_request.h"
#include "media/clip_audio.h"

namespace velmo {

// One pair of clips to correlate.
struct PairTask {
  std::uint64_t first = 0;   // the clip with more analysis samples (tie: lower index)
  std::uint64_t second = 0;
  std::int32_t fftLog2 = 0;  // transform size N = 2^fftLog2 >= both lengths summed
};

// One accepted pair.
struct PairMatch {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  double offset = 0.0;  // seconds: start of second minus start of first
  float score = 0.0f;   // peak over the correlation's mean, in standard deviations
};

// Shared objects of one batch's pair workers (all borrowed).
struct PairWorkerBlock {
  std::atomic<std::uint64_t>* cursor;       // next position in pairs
  std::uint64_t end;                        // just past the batch's last pair
  const std::vector<PairTask>* pairs;       // the run's whole pair list
  const SpectrumCache* cache;               // filled for every clip of the batch
  const std::vector<ClipAudio>* audio;      // only signal lengths are read
  const RealFft* plan;
  std::mutex* matchLock;                    // guards finishedPairs and matches
  std::uint64_t* finishedPairs;             // runs on across batches
  const SyncOptions* options;               // only minScore is read
  std::vector<PairMatch>* matches;
};

// A worker's scratch arrays, sized on first use and reused for every pair.
struct PairScratch {
  std::vector<float> crossRe;      // M floats
  std::vector<float> crossIm;      // M floats
  std::vector<float> correlation;  // N floats
};

// What correlating one pair yields.
struct PairOutcome {
  bool windowEmpty = true;   // the clips cannot overlap by two seconds
  std::int64_t peakLag = 0;  // analysis samples: second starts this much after first
  double offset = 0.0;       // seconds, the peak lag refined to a fraction of a sample
  float score = 0.0f;        // 0 for an empty window
};

// Correlates the whitened spectra a and b (M bins each) of two clips with
// lenA and lenB analysis samples; the plan's N must be at least lenA + lenB.
PairOutcome match_pair(const RealFft& plan, const ClipSpectrum& a, const ClipSpectrum& b,
                       std::uint64_t lenA, std::uint64_t lenB, PairScratch& scratch);

// Body of one pair thread: takes pairs until the batch has none left.
void pair_worker(PairWorkerBlock block);

}  // namespace velmo
