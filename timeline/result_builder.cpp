/*
 * Merges the pipeline's parallel tables into one typed result: row c of each table belongs to
 * clips[c], so each must have a row for every clip. One pass copies the rows, and the run time is
 * read after it.
 */
#include "timeline/result_builder.h"

#include "media/envelope.h"
#include "timeline/run_clock.h"

namespace velmo {

SyncResult build_result(const std::vector<ClipInput>& clips, const std::vector<ClipAudio>& audio,
                        const std::vector<ClipPlacement>& table, std::int32_t sessionCount,
                        const std::vector<ClipFacts>& facts, std::int64_t startNs,
                        const std::vector<ClipRefinement>* refinement) {
  SyncResult result;
  result.sessionCount = sessionCount;
  result.clips.resize(clips.size());
  for (std::size_t c = 0; c < clips.size(); ++c) {
    ResultClip& clip = result.clips[c];
    const ClipPlacement& place = table[c];
    clip.id = clips[c].id;
    clip.path = clips[c].path;
    clip.device = clips[c].device;
    clip.status = place.status;
    clip.session = place.session;
    clip.start = place.start;
    clip.sessionStart = place.sessionStart;
    clip.duration = place.duration;
    // Only a synced clip's score says how it was placed.
    clip.score = place.status == ClipStatus::synced ? place.bestScore : 0.0f;
    clip.media = audio[c].media;
    clip.envelope = compute_envelope(audio[c].signal);
    // Without refinement, group, residualMs and driftPpm keep the defaults ResultClip gives them.
    if (refinement != nullptr) {
      clip.group = (*refinement)[c].group;
      clip.residualMs = (*refinement)[c].residualMs;
      clip.driftPpm = (*refinement)[c].driftPpm;
    }
    clip.facts = facts[c];
  }
  // Read after the loop so the time spent on envelopes counts; 2,500,000,000 ns gives 2.5.
  result.seconds = static_cast<double>(monotonic_nanoseconds() - startNs) / 1000000000.0;
  return result;
}

}  // namespace velmo
