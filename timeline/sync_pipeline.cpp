#include "timeline/sync_pipeline.h"

#include "platform/stderr_channels.h"
#include "timeline/clip_placement.h"
#include "timeline/correlation_stage.h"
#include "timeline/joins.h"
#include "timeline/pair_list.h"
#include "timeline/placement.h"
#include "timeline/reading_stage.h"
#include "timeline/refined_placement.h"
#include "timeline/result_document.h"
#include "timeline/run_clock.h"
#include "timeline/batch_slices.h"

namespace velmo {

std::string run_sync(const std::vector<ClipInput>& clips, const SyncOptions& options) {
  if (clips.empty()) fatal_error("No clips were given to sync.");
  const std::int64_t startNs = monotonic_nanoseconds();
  const bool debug = debug_log_enabled();

  // Every clip is tried before a failed read ends the run.
  ReadingOutcome reading = read_all_clips(clips);
  if (!reading.firstError.empty()) fatal_error(reading.firstError);
  const std::vector<ClipAudio>& audio = reading.audio;

  std::vector<PairTask> pairs = build_pair_list(clips, audio);
  std::vector<PairPeaks> peaks;
  std::vector<PairMatch> matches = correlate_pairs(pairs, audio, options.minScore, worker_count(),
                                                   default_spectrum_budget(), options.refine ? &peaks : nullptr);

  report_progress("Building timeline");
  std::vector<ClipPlacement> table = initial_placements(audio);
  if (options.refine) {
    std::vector<ClipRefinement> facts;
    const std::int32_t sessionCount = place_refined(clips, audio, options, std::move(peaks), table, facts,
                                                    worker_count(), debug);
    return build_result_document(clips, audio, table, sessionCount, startNs, &facts);
  }
  join_clips(matches, clips, options, table, debug);
  const std::int32_t sessionCount = place_clips(clips, audio, options, table, debug);
  return build_result_document(clips, audio, table, sessionCount, startNs);
}

}  // namespace velmo
