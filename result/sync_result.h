// A sync's outcome as values: every clip in request order with its place on
// the timeline, status, score, media facts, loudness curve and, in the
// refined mode, its group, residual and drift; what the run learnt about why
// each clip ended as it did; the session count and the run time. The
// pipeline returns it; the panel's document, align's table and page and the
// editors' timelines are written from it, and a result file read back gives
// it again (with what the file holds).
//
//   const SyncResult result = run_sync(request.clips, request.options);
//   for (const ResultClip& clip : result.clips)
//     if (clip.placed()) show(clip.id, clip.start);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/clip_audio.h"

namespace velmo {

enum class ClipStatus : std::int32_t {
  synced = 0,        // in a group of two or more clips joined by their audio
  placedByTime = 1,  // a single clip placed into a session by its device's clock
  unsynced = 2,
};

// The document's word for a status: "synced", "placedByTime" or "unsynced".
const char* status_word(ClipStatus status);

// The status a document's word names; false for any other word.
bool status_from_word(const std::string& word, ClipStatus& status);

// What the run learnt about a clip beyond its placement, so that a person can
// be told why it ended as it did. A result read from a file has none.
struct ClipFacts {
  bool tooShort = false;            // under two seconds of analysis signal: never paired
  bool silent = false;              // every analysis sample is zero (or there are none)
  bool paired = false;              // correlated with at least one clip of another device
  float bestScore = 0.0f;           // best score of its pairs, accepted or not; 0 when none
  std::int64_t bestPartner = -1;    // index in the result of the other clip of that pair, -1 when none
  std::uint32_t matches = 0;        // its pairs that scored minScore or more
  bool groupPlacedByClock = false;  // synced within a group that the camera clock put into its session
};

struct ResultClip {
  std::string id;      // the caller's identifier
  std::string path;    // UTF-8, as the request gives it
  std::string device;  // the request's label
  ClipStatus status = ClipStatus::unsynced;
  std::int32_t session = 0;   // 1-based
  double start = 0.0;         // seconds on the whole timeline
  double sessionStart = 0.0;  // seconds within the session
  double duration = 0.0;      // seconds of media
  float score = 0.0f;         // the best accepted join that matched it directly; 0 unless synced
  MediaInfo media;
  std::vector<std::int32_t> envelope;  // loudness per 0.1 s, whole dB
  // The refined mode's measures: clips of one group were placed relative to
  // each other by sound; residual is the clip's worst disagreement with the
  // pairs that placed it; its moment t lies at start + t * (1 + drift * 1e-6).
  // Each stands alone because a result file may give one without the others.
  std::optional<std::int32_t> group;
  std::optional<double> residualMs;
  std::optional<double> driftPpm;
  ClipFacts facts;

  // On a session's timeline: synced or placed by camera clock.
  bool placed() const { return status == ClipStatus::synced || status == ClipStatus::placedByTime; }
};

struct SyncResult {
  std::vector<ResultClip> clips;  // in request order
  std::int32_t sessionCount = 0;
  double seconds = 0.0;  // from the run's start until every clip's entry was complete
};

}  // namespace velmo
