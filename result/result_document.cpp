/*
 * Writes a sync result as JSON by appending to one string: the clips in their order, then the
 * totals. The synced clips are counted in the same pass that writes them. Text from outside goes
 * through json_quote, while keys and status words are fixed and need no escaping.
 */
#include "result/result_document.h"

#include "json/json_writer.h"

namespace velmo {
namespace {

void append_int(std::string& out, std::int32_t value) { out += std::to_string(value); }

// The keys "drift" and "residual", like the others used by read_clip in the result reader, must
// stay the same on both sides or exported documents are refused or lose those values.
void append_clip(std::string& out, const ResultClip& clip) {
  out += "{\"id\":";
  out += json_quote(clip.id);
  out += ",\"path\":";
  out += json_quote(clip.path);
  out += ",\"device\":";
  out += json_quote(clip.device);
  out += ",\"start\":";
  out += format_number(clip.start);
  out += ",\"session\":";
  append_int(out, clip.session);
  out += ",\"sessionStart\":";
  out += format_number(clip.sessionStart);
  out += ",\"duration\":";
  out += format_number(clip.duration);
  out += ",\"status\":\"";
  out += status_word(clip.status);
  out += "\",\"score\":";
  out += format_number(static_cast<double>(clip.score));
  out += ",\"hasVideo\":";
  out += clip.media.hasVideo ? "true" : "false";
  out += ",\"media\":{\"fps\":";
  out += format_number(clip.media.fps);
  out += ",\"width\":";
  append_int(out, clip.media.width);
  out += ",\"height\":";
  append_int(out, clip.media.height);
  out += ",\"audioChannels\":";
  append_int(out, clip.media.audioChannels);
  out += ",\"audioRate\":";
  out += format_number(clip.media.audioRate);
  out += "},\"envelope\":[";
  for (std::size_t i = 0; i < clip.envelope.size(); ++i) {
    // The comma goes before every value but the first, so an empty envelope gives [].
    if (i != 0) out += ',';
    append_int(out, clip.envelope[i]);
  }
  out += ']';
  // A measure without a value leaves out its key instead of writing null, so a reader can tell a
  // missing one from 0.
  if (clip.group) {
    out += ",\"group\":";
    append_int(out, *clip.group);
  }
  if (clip.residualMs) {
    out += ",\"residual\":";
    out += format_number(*clip.residualMs);
  }
  if (clip.driftPpm) {
    out += ",\"drift\":";
    out += format_number(*clip.driftPpm);
  }
  out += '}';
}

}  // namespace

std::string result_document(const SyncResult& result) {
  std::string out = "{\"clips\":[";
  std::int32_t synced = 0;
  for (std::size_t c = 0; c < result.clips.size(); ++c) {
    if (c != 0) out += ',';
    append_clip(out, result.clips[c]);
    if (result.clips[c].status == ClipStatus::synced) ++synced;
  }
  out += "],\"sessionCount\":";
  append_int(out, result.sessionCount);
  out += ",\"syncedCount\":";
  append_int(out, synced);
  out += ",\"failedCount\":";
  // Every clip that is not synced counts as failed here, those placed by time included: of 5 clips
  // with 3 synced and 1 placed by time, failedCount is 2.
  append_int(out, static_cast<std::int32_t>(result.clips.size()) - synced);
  out += ",\"seconds\":";
  out += format_number(result.seconds);
  out += '}';
  return out;
}

}  // namespace velmo
