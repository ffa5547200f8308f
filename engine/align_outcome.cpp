/*
 * Turns what a run gave into the words, warnings and exit code a person sees. explain_run gives
 * each clip of the request a slot, fills those of the files left out, then copies every result
 * clip into the slot readClips names for it and picks its reason. The helpers above it choose the
 * wording from the clip's facts; synced_caveats also sets weak on the clip, which its caller
 * relies on. Clips keep the order of the request throughout.
 */
#include "engine/align_outcome.h"

#include <cstdio>
#include <set>

#include "engine/media_signature.h"

namespace velmo {
namespace {

std::string score_text(float score) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(score));
  return text;
}

// Why a clip that was read found no place by its sound, from what the
// pipeline knew.
std::string why_not_synced(const AlignClip& clip, const ClipFacts& facts, bool oneDevice, float minScore) {
  // The checks run from the plainest cause to the finest, and the first that holds is the reason
  // given: a silent clip is called silent even when it is also too short.
  if (facts.silent) return "no audio: the sound is digital silence";
  if (facts.tooShort) return "too short: clips under 2 s are never matched";
  if (!facts.paired) {
    return oneDevice ? "all clips are on one device (" + clip.device + "): nothing to match against"
                     : "no clip of another device lasts 2 s or more";
  }
  // A negative bestPartner means no pair at all, so this comes before the lines that quote
  // bestMatch and bestScore.
  if (facts.bestPartner < 0) return "no sound in common with any clip of another device";
  const std::string best = "best score " + score_text(facts.bestScore) + " with " + clip.bestMatch;
  if (facts.bestScore < minScore) return best + " is below minScore " + score_text(minScore);
  // A single clip is refused only when it would overlap a clip of its own device.
  return best + " reaches minScore, but that place overlaps another clip of " + clip.device;
}

// A file no reader or decoder knows but that starts like a media file was
// cut short (a card pulled while recording, a copy stopped) or damaged.
std::string left_out_reason(const std::string& path, const std::string& reason) {
  // Only a reason that begins with these words is looked into further; any other goes to the
  // person unchanged.
  if (reason.rfind("not audio or video", 0) != 0) return reason;
  const std::string kind = media_signature(path);
  if (kind.empty()) return reason;
  return "damaged or cut short: it starts as " + kind + ", but no reader or decoder can take it";
}

// Why a synced clip's place deserves a look, or an empty text.
std::string synced_caveats(AlignClip& clip, const ClipFacts& facts, float minScore) {
  std::string text;
  if (facts.groupPlacedByClock)
    text = "synced by sound within its group; the group was placed by camera clock";
  // With minScore 8 the bound is 16: a best score of 15 with one match is weak, while 16, or 15
  // with two matches, is not.
  clip.weak = facts.bestScore < kWeakScoreFactor * minScore && facts.matches < 2;
  if (clip.weak)
    text += (text.empty() ? "" : "; ") + std::string("weak match: best score ") +
            score_text(facts.bestScore) + " is under 2x minScore " + score_text(minScore) +
            " and no other match backs it";
  return text;
}

}  // namespace

const char* status_name(const AlignClip& clip) {
  return clip.placedBy == PlacedBy::leftOut ? "leftOut" : status_word(clip.status);
}

// clips must be the list the run was made from, since leftOut and readClips point into it by
// index.
AlignOutcome explain_run(const std::vector<ClipInput>& clips, const KeptGoingSync& run, float minScore) {
  AlignOutcome outcome;
  // Each slot starts with placedBy leftOut, so the loop below need not set it; the loop over the
  // result overwrites it.
  outcome.clips.resize(clips.size());
  for (const LeftOutClip& left : run.leftOut) {
    AlignClip& clip = outcome.clips[left.clip];
    clip.id = clips[left.clip].id;
    clip.path = clips[left.clip].path;
    clip.device = clips[left.clip].device;
    clip.reason = left_out_reason(clip.path, left.reason);
  }
  outcome.sessionCount = run.result.sessionCount;

  std::set<std::string> devices;
  for (std::size_t c : run.readClips) devices.insert(clips[c].device);
  const bool oneDevice = devices.size() == 1;

  std::size_t synced = 0, unsynced = 0;
  for (std::size_t r = 0; r < run.result.clips.size(); ++r) {
    // Result clip r is the request's clip readClips[r]: with readClips {0, 2}, result clip 1 lands
    // in slot 2.
    AlignClip& clip = outcome.clips[run.readClips[r]];
    // Assigns the ResultClip part alone; the fields AlignClip adds are set below.
    static_cast<ResultClip&>(clip) = run.result.clips[r];
    const ClipFacts& facts = clip.facts;
    // bestPartner counts within the result, not the request, and bestMatch has to be set before
    // why_not_synced quotes it.
    if (facts.bestPartner >= 0)
      clip.bestMatch = run.result.clips[static_cast<std::size_t>(facts.bestPartner)].id;
    if (clip.status == ClipStatus::synced) {
      ++synced;
      clip.placedBy = facts.groupPlacedByClock ? PlacedBy::soundInGroup : PlacedBy::sound;
      clip.reason = synced_caveats(clip, facts, minScore);
    } else {
      const std::string why = why_not_synced(clip, facts, oneDevice, minScore);
      if (clip.status == ClipStatus::placedByTime) {
        clip.placedBy = PlacedBy::clock;
        clip.reason = "placed by camera clock (" + why + ")";
      } else {
        clip.placedBy = PlacedBy::none;
        clip.reason = why;
        ++unsynced;
      }
    }
    if (clip.duration < 2.0)
      outcome.warnings.push_back(clip.id + " lasts under 2 s: clips that short are never matched");
  }

  if (run.readClips.size() >= 2 && oneDevice)
    outcome.warnings.push_back("every clip is on one device (" + *devices.begin() +
                               "): nothing can be matched; put each device's files in a folder of its own, "
                               "or use --device-by file");
  if (run.readClips.size() == 1)
    outcome.warnings.push_back("only one clip could be read: nothing to match it with");

  // The order decides: a run whose clips were all placed by camera clock still counts as nothing
  // synced.
  if (synced == 0)
    outcome.exitCode = kAlignNothingSynced;
  else if (!run.leftOut.empty() || unsynced != 0)
    outcome.exitCode = kAlignSomeLeft;
  else
    outcome.exitCode = kAlignAllPlaced;
  return outcome;
}

}  // namespace velmo
