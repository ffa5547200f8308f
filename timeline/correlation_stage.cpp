#include "timeline/correlation_stage.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <tuple>

#include "correlation/drifting_match.h"
#include "correlation/pair_matching.h"
#include "media/analysis_resample.h"
#include "platform/processors.h"
#include "platform/progress.h"
#include "platform/worker_pool.h"
#include "timeline/batch_slices.h"

namespace velmo {
namespace {

// Tuning constant: the most workers of each kind, whatever the processor count.
constexpr int kMaxWorkers = 4;

// Tuning constants of the refined mode: enough peaks to see a loop's
// neighbouring periods and a cluster of reflections; peaks 1.5 ms apart are
// told apart, closer ones are one peak's shoulders.
constexpr std::size_t kCandidates = 8;
constexpr std::int64_t kCandidateSeparation = 3;

std::uint64_t held_bytes(const ClipSpectrum& s) {
  return (s.re.capacity() + s.im.capacity()) * sizeof(float);
}

// Hands spare spectra that can hold m bins a side to the cache's entries,
// the smallest first, while what they hold plus fresh spectra for the
// entries still without one stays within the allowance; frees the rest.
void take_spares(SpectrumCache& cache, SpareSpectra& spare, std::uint64_t m) {
  std::vector<ClipSpectrum> fitting;
  for (ClipSpectrum& s : spare.spectra) {
    if (s.re.capacity() >= m && s.im.capacity() >= m) fitting.push_back(std::move(s));
  }
  spare.spectra.clear();
  std::sort(fitting.begin(), fitting.end(),
            [](const ClipSpectrum& x, const ClipSpectrum& y) { return held_bytes(x) < held_bytes(y); });
  const std::uint64_t fresh = 2 * m * sizeof(float);
  const std::uint64_t allowed = std::max(spare.budgetBytes, fresh * cache.size());
  std::uint64_t held = 0;
  std::uint64_t left = cache.size();
  std::size_t next = 0;
  for (auto& [clip, entry] : cache) {
    --left;
    if (next < fitting.size() && held + held_bytes(fitting[next]) + left * fresh <= allowed) {
      held += held_bytes(fitting[next]);
      entry = std::move(fitting[next++]);
    } else {
      held += fresh;
    }
  }
}

}  // namespace

int worker_count() { return std::clamp(active_processor_count(), 1, kMaxWorkers); }

SpectrumCache whiten_clips(const RealFft& plan, const std::vector<std::uint64_t>& clips,
                           const std::vector<ClipAudio>& audio, int workers, SpareSpectra* spare) {
  // Every entry exists before the workers start, so they share the map
  // without a lock; each fills only the entries it takes.
  SpectrumCache cache;
  for (const std::uint64_t c : clips) cache.emplace(c, ClipSpectrum{});
  if (spare != nullptr) take_spares(cache, *spare, plan.half());
  share_items(0, clips.size(), workers, [&](WorkItems& items) {
    LargeBuffer<float> padded;
    for (std::uint64_t p = 0; items.next(p);) {
      ClipSpectrum& entry = cache.find(clips[p])->second;
      try {
        whiten_clip(plan, audio[clips[p]].signal, padded, entry);
      } catch (const std::bad_alloc&) {
        // No path leads back to the driver from here: the clip is left
        // without a spectrum, and its pairs go unmatched (see match_pairs).
        entry.re = {};
        entry.im = {};
        padded = {};
      }
    }
  });
  return cache;
}

void match_pairs(const RealFft& plan, const SpectrumCache& spectra, const std::vector<PairTask>& pairs,
                 PairRange range, const std::vector<ClipAudio>& audio, float minScore, int workers,
                 MatchTally& tally, bool keepPeaks) {
  const std::uint64_t m = plan.half();
  share_items(range.begin, range.end, workers, [&](WorkItems& items) {
    PairScratch scratch;
    WindowScratch windowScratch;
    for (std::uint64_t p = 0; items.next(p);) {
      const PairTask& task = pairs[p];
      const ClipSpectrum& a = spectra.find(task.first)->second;
      const ClipSpectrum& b = spectra.find(task.second)->second;
      PairOutcome outcome;
      std::vector<PeakCandidate> candidates;
      DriftingMatch drifting;
      // A clip whose spectrum could not be allocated, or scratch that cannot
      // be, leaves the pair unmatched: nothing carries the failure further.
      if (a.re.size() == m && b.re.size() == m) {
        try {
          const std::uint64_t lenA = audio[task.first].signal.size();
          const std::uint64_t lenB = audio[task.second].signal.size();
          const std::int64_t minOverlap = static_cast<std::int64_t>(kMinPairSamples);
          outcome = match_pair(plan, a, b, lenA, lenB, minOverlap, scratch);
          const LagWindow window = pair_lag_window(lenA, lenB, minOverlap);
          if (keepPeaks && !outcome.windowEmpty && outcome.score >= minScore) {
            candidates =
                separated_peaks(scratch.correlation, window, outcome, kCandidates, kCandidateSeparation);
          } else if (keepPeaks && !outcome.windowEmpty) {
            drifting = match_through_drift(audio[task.first].signal, audio[task.second].signal,
                                           scratch.correlation, window, windowScratch);
            if (!(drifting.found && drifting.score >= minScore)) drifting = DriftingMatch{};
          }
        } catch (const std::bad_alloc&) {
          scratch = PairScratch{};
          windowScratch = WindowScratch{};
          outcome = PairOutcome{};
          candidates.clear();
          drifting = DriftingMatch{};
        }
      }

      std::lock_guard<std::mutex> hold(tally.lock);
      const std::uint64_t finished = tally.finished++;
      if (finished % 10 == 0) {
        report_progress({ProgressStage::matching, finished + 1, pairs.size()});
      }
      if (drifting.found) {
        tally.scored.push_back(PairMatch{task.first, task.second, drifting.offset, drifting.score});
      } else if (!outcome.windowEmpty) {
        tally.scored.push_back(
            PairMatch{task.first, task.second, outcome.lag / kAnalysisRate, outcome.score});
      }
      if (!outcome.windowEmpty && outcome.score >= minScore) {
        tally.matches.push_back(
            PairMatch{task.first, task.second, outcome.lag / kAnalysisRate, outcome.score});
        if (keepPeaks) tally.peaks.push_back(PairPeaks{task.first, task.second, std::move(candidates)});
      } else if (drifting.found) {
        // A pair found through drift brings one candidate: the middle of its line.
        const PeakCandidate c{std::llround(drifting.offset * kAnalysisRate), drifting.offset, drifting.score,
                              false};
        tally.matches.push_back(PairMatch{task.first, task.second, drifting.offset, drifting.score});
        tally.peaks.push_back(PairPeaks{task.first, task.second, {c}});
      }
    }
  });
}

std::vector<PairMatch> correlate_pairs(std::vector<PairTask>& pairs, const std::vector<ClipAudio>& audio,
                                       float minScore, int workers, std::uint64_t spectrumBudgetBytes,
                                       std::vector<PairPeaks>* peaks, std::vector<PairMatch>* scored) {
  MatchTally tally;
  SpareSpectra spare{{}, spectrumBudgetBytes};
  for (const PairRange& batch : fft_batches(pairs)) {
    const std::int32_t fftLog2 = pairs[batch.begin].fftLog2;
    const RealFft plan(fftLog2, fastest_fft_path(), workers);
    const std::size_t maxClips = spectra_within_budget(spectrumBudgetBytes, fftLog2);
    order_for_slices(pairs, batch, maxClips);

    // A slice's spectra are spent before the next slice's are computed, in
    // their memory.
    for (const SpectrumSlice& slice : cut_slices(pairs, batch, maxClips)) {
      SpectrumCache spectra = whiten_clips(plan, slice.clips, audio, workers, &spare);
      match_pairs(plan, spectra, pairs, slice.pairs, audio, minScore, workers, tally, peaks != nullptr);
      for (auto& entry : spectra) spare.spectra.push_back(std::move(entry.second));
    }
  }
  // The workers recorded pairs as they finished; what follows must not
  // depend on that, so the lists go on in clip order.
  const auto by_clips = [](const auto& x, const auto& y) {
    return std::tie(x.first, x.second) < std::tie(y.first, y.second);
  };
  std::sort(tally.matches.begin(), tally.matches.end(), by_clips);
  std::sort(tally.peaks.begin(), tally.peaks.end(), by_clips);
  std::sort(tally.scored.begin(), tally.scored.end(), by_clips);
  if (peaks != nullptr) *peaks = std::move(tally.peaks);
  if (scored != nullptr) *scored = std::move(tally.scored);
  return std::move(tally.matches);
}

}  // namespace velmo
