/*
 * Builds the JSON text by appending to one string, clip by clip, from tables that share the clip
 * list's index. Each clip's object is opened by one helper, may be extended by a second, and is
 * closed by the caller, so the helpers work only in that order. The synced clips are counted in
 * the same pass for the totals that follow the array.
 */
#include "timeline/result_document.h"

#include "json/json_writer.h"
#include "media/envelope.h"
#include "timeline/run_clock.h"

namespace velmo {
namespace {

// There is no default case, so a compiler can warn when a new status is added without a word here.
// Until it has one, such a status would be written as "unsynced".
const char* status_word(ClipStatus status) {
  switch (status) {
    case ClipStatus::synced:
      return "synced";
    case ClipStatus::placedByTime:
      return "placedByTime";
    case ClipStatus::unsynced:
      break;
  }
  return "unsynced";
}

void append_int(std::string& out, std::int32_t value) { out += std::to_string(value); }

// Leaves the clip's object without its closing brace so that append_refinement can still add keys.
// Only id, path and device hold the caller's text and go through json_quote; the other strings are
// fixed words.
void append_clip(std::string& out, const ClipInput& clip, const ClipAudio& audio,
                 const ClipPlacement& place) {
  const bool synced = place.status == ClipStatus::synced;
  out += "{\"id\":";
  out += json_quote(clip.id);
  out += ",\"path\":";
  out += json_quote(clip.path);
  out += ",\"device\":";
  out += json_quote(clip.device);
  out += ",\"start\":";
  out += format_number(place.start);
  out += ",\"session\":";
  append_int(out, place.session);
  out += ",\"sessionStart\":";
  out += format_number(place.sessionStart);
  out += ",\"duration\":";
  out += format_number(place.duration);
  out += ",\"status\":\"";
  out += status_word(place.status);
  out += "\",\"score\":";
  // A clip placed by time writes 0 even if its row holds a bestScore, since that score did not
  // place it.
  out += format_number(synced ? static_cast<double>(place.bestScore) : 0.0);
  out += ",\"hasVideo\":";
  out += audio.media.hasVideo ? "true" : "false";
  out += ",\"media\":{\"fps\":";
  out += format_number(audio.media.fps);
  out += ",\"width\":";
  append_int(out, audio.media.width);
  out += ",\"height\":";
  append_int(out, audio.media.height);
  out += ",\"audioChannels\":";
  append_int(out, audio.media.audioChannels);
  out += ",\"audioRate\":";
  out += format_number(audio.media.audioRate);
  out += "},\"envelope\":[";
  // Computed here from the signal still in the audio table; never stored.
  const std::vector<std::int32_t> envelope = compute_envelope(audio.signal);
  // The comma goes before each value but the first, so an empty envelope gives [] and three values
  // get two commas.
  for (std::size_t i = 0; i < envelope.size(); ++i) {
    if (i != 0) out += ',';
    append_int(out, envelope[i]);
  }
  out += ']';
}

// Starts with a comma, so it must follow append_clip's output directly, before the brace that
// closes the clip.
void append_refinement(std::string& out, const ClipRefinement& refinement) {
  out += ",\"group\":";
  append_int(out, refinement.group);
  out += ",\"residual\":";
  out += format_number(refinement.residualMs);
  out += ",\"drift\":";
  out += format_number(refinement.driftPpm);
}

}  // namespace

std::string build_result_document(const std::vector<ClipInput>& clips, const std::vector<ClipAudio>& audio,
                                  const std::vector<ClipPlacement>& table, std::int32_t sessionCount,
                                  std::int64_t startNs, const std::vector<ClipRefinement>* refinement) {
  std::string out = "{\"clips\":[";
  std::int32_t synced = 0;
  for (std::size_t c = 0; c < clips.size(); ++c) {
    if (c != 0) out += ',';
    append_clip(out, clips[c], audio[c], table[c]);
    if (refinement != nullptr) append_refinement(out, (*refinement)[c]);
    out += '}';
    if (table[c].status == ClipStatus::synced) ++synced;
  }
  const double seconds = static_cast<double>(monotonic_nanoseconds() - startNs) / 1000000000.0;
  out += "],\"sessionCount\":";
  append_int(out, sessionCount);
  out += ",\"syncedCount\":";
  append_int(out, synced);
  out += ",\"failedCount\":";
  // Clips placed by time count as failed here: of 5 clips with 3 synced, 1 placed by time and 1
  // unsynced, failedCount is 2.
  append_int(out, static_cast<std::int32_t>(clips.size()) - synced);
  out += ",\"seconds\":";
  out += format_number(seconds);
  out += '}';
  return out;
}

}  // namespace velmo
