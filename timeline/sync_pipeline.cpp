/*
 * Runs a sync in two halves: an entry point reads the clips, then assemble turns the clips and
 * their audio into a result. The two entry points differ in what a failed read does: one throws,
 * the other packs the readable clips into new lists. Either way assemble gets two lists that match
 * index for index. The clock starts before reading, so the reported seconds cover both halves.
 */
#include "timeline/sync_pipeline.h"

#include <utility>

#include "platform/progress.h"
#include "platform/stderr_channels.h"
#include "timeline/clip_placement.h"
#include "timeline/correlation_stage.h"
#include "timeline/joins.h"
#include "timeline/pair_list.h"
#include "timeline/clip_facts.h"
#include "timeline/placement.h"
#include "timeline/reading_stage.h"
#include "timeline/refined_placement.h"
#include "timeline/result_builder.h"
#include "timeline/run_clock.h"
#include "timeline/batch_slices.h"

namespace velmo {
namespace {

// Everything after reading: correlation, joins, placement and the result.
SyncResult assemble(const std::vector<ClipInput>& clips, const std::vector<ClipAudio>& audio,
                    const SyncOptions& options, std::int64_t startNs, bool debug) {
  std::vector<PairTask> pairs = build_pair_list(clips, audio);
  // Every pair's score is kept for the explanations; the joins see the
  // matches that reach minScore.
  std::vector<PairPeaks> peaks;
  std::vector<PairMatch> scored;
  // Peaks are collected only for the refined mode; the null pointer tells the stage to skip them.
  std::vector<PairMatch> matches =
      correlate_pairs(pairs, audio, options.minScore, worker_count(), default_spectrum_budget(),
                      options.refine ? &peaks : nullptr, &scored);

  report_progress({ProgressStage::buildingTimeline});
  std::vector<ClipPlacement> table = initial_placements(audio);
  if (options.refine) {
    std::vector<ClipRefinement> refinements;
    // The refined mode works from peaks, not from matches. They are moved in, so nothing after
    // this call may read them.
    const std::int32_t sessionCount =
        place_refined(clips, audio, options, std::move(peaks), table, refinements, worker_count(), debug);
    // The facts read the placement table, so they are computed only once placement has filled it.
    return build_result(clips, audio, table, sessionCount,
                        clip_facts(pairs, scored, audio, options.minScore, table), startNs, &refinements);
  }
  // Joining comes before placing because both work on the same table and place_clips builds on the
  // groups left there.
  join_clips(matches, clips, options, table, debug);
  const std::int32_t sessionCount = place_clips(clips, audio, options, table, debug);
  return build_result(clips, audio, table, sessionCount,
                      clip_facts(pairs, scored, audio, options.minScore, table), startNs);
}

}  // namespace

SyncResult run_sync(const std::vector<ClipInput>& clips, const SyncOptions& options) {
  if (clips.empty()) throw SyncFailure{"No clips were given to sync."};
  const std::int64_t startNs = monotonic_nanoseconds();
  const bool debug = debug_log_enabled();

  // Every clip is tried before a failed read ends the run.
  ReadingOutcome reading =
      read_all_clips(clips, plan_reading(clips, worker_count(), probe_storage), ReadFailures::firstEndsRun);
  // An empty firstError means every clip was read, so reading.audio can be used with clips as it
  // is.
  if (!reading.firstError.empty()) throw SyncFailure{reading.firstError};
  return assemble(clips, reading.audio, options, startNs, debug);
}

KeptGoingSync run_sync_keep_going(const std::vector<ClipInput>& clips, const SyncOptions& options) {
  const std::int64_t startNs = monotonic_nanoseconds();
  const bool debug = debug_log_enabled();
  ReadingOutcome reading =
      read_all_clips(clips, plan_reading(clips, worker_count(), probe_storage), ReadFailures::perClip);

  KeptGoingSync run;
  std::vector<ClipInput> readInputs;
  std::vector<ClipAudio> readAudio;
  for (std::size_t c = 0; c < clips.size(); ++c) {
    // A non-empty reason marks a clip as left out.
    if (!reading.leftOut[c].empty()) {
      run.leftOut.push_back({c, std::move(reading.leftOut[c])});
      continue;
    }
    // Maps result positions back to the given list: if clip 1 of 0 to 3 is unreadable, readClips
    // is 0, 2, 3 and result.clips[1] is clips[2].
    run.readClips.push_back(c);
    readInputs.push_back(clips[c]);
    readAudio.push_back(std::move(reading.audio[c]));
  }
  // With nothing read, the result stays default-built and the later stages never see empty lists.
  if (readInputs.empty()) return run;
  run.result = assemble(readInputs, readAudio, options, startNs, debug);
  return run;
}

}  // namespace velmo
