// What `velmo align` tells a person about a run: every clip as the result
// places it (or left out, with the reason it could not be read),
// how it found its place, the clip it matched best, and for every clip that
// is not synced by its sound alone with a strong match, why. Also the
// warnings a person needs and the exit code.
//
//   AlignOutcome outcome = explain_run(request.clips, run, options.minScore);
//   print_table(outcome);
//   return outcome.exitCode;
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "timeline/sync_pipeline.h"
#include "timeline/sync_request.h"

namespace velmo {

// Exit codes of `velmo align`.
inline constexpr int kAlignAllPlaced = 0;      // every file synced or placed by camera clock
inline constexpr int kAlignNothingSynced = 1;  // no file could be read, or none was synced
inline constexpr int kAlignSomeLeft = 3;       // some files left out or unsynced

// How a clip found its place on the timeline.
enum class PlacedBy {
  sound,         // by its sound, in the group that founded its session
  soundInGroup,  // by its sound within its group; the camera clock put the group into the session
  clock,         // by its device's clock alone
  none,          // nowhere: unsynced
  leftOut,       // its file could not be read
};

// A clip of the result (only its id, path and device when it was left out)
// with how it was placed and why.
struct AlignClip : ResultClip {
  PlacedBy placedBy = PlacedBy::leftOut;
  bool weak = false;      // synced on a best score under 2x minScore that no second match backs
  std::string bestMatch;  // id of the clip of its best pair (facts.bestScore); empty when none
  std::string reason;     // why the clip is not synced by sound on a strong match; empty when it is
};

// The word a page shows for a clip's status: the document's, or "leftOut".
const char* status_name(const AlignClip& clip);

struct AlignOutcome {
  std::vector<AlignClip> clips;  // in the order of the request
  std::int32_t sessionCount = 0;
  std::vector<std::string> warnings;
  int exitCode = kAlignNothingSynced;
};

// clips: the run's request; run: what run_sync_keep_going gave for it.
AlignOutcome explain_run(const std::vector<ClipInput>& clips, const KeptGoingSync& run, float minScore);

// Synced clips whose best score is under this many times minScore are weak
// unless a second pair of theirs reaches minScore.
inline constexpr float kWeakScoreFactor = 2.0f;

}  // namespace velmo
