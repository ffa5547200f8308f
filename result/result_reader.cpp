/*
 * Parses a result document and its request, checks them against each other and fills a SyncResult.
 * Both texts must be objects with clip arrays of equal length; then each result entry is read,
 * checked and compared with the request entry at the same position. The first problem ends the
 * reading with a reason in error. The caller's result is replaced only once every clip has passed.
 */
#include "result/result_reader.h"

#include <cmath>

#include "json/json_reader.h"

namespace velmo {
namespace {

// A missing key and a value of another type are treated alike, and out keeps its value in both
// cases.
bool read_string(const JsonValue& object, const char* key, std::string& out) {
  const JsonValue* value = find_member(object, key);
  if (value == nullptr || value->type != JsonType::String) return false;
  out = value->string;
  return true;
}

bool read_number(const JsonValue& object, const char* key, double& out) {
  const JsonValue* value = find_member(object, key);
  if (value == nullptr || value->type != JsonType::Number) return false;
  out = value->number;
  return true;
}

bool read_int(const JsonValue& object, const char* key, std::int32_t& out) {
  double number = 0.0;
  // The range is checked before the cast, since converting a double outside the range of the
  // integer type is undefined.
  if (!read_number(object, key, number) || number < -2147483648.0 || number > 2147483647.0) return false;
  // A fraction is cut toward zero: 2.7 is read as 2.
  out = static_cast<std::int32_t>(number);
  return true;
}

// A value that is not a number counts as absent, so it does not make the clip entry fail.
std::optional<double> optional_number(const JsonValue& object, const char* key) {
  double number = 0.0;
  if (!read_number(object, key, number)) return std::nullopt;
  return number;
}

bool read_clip(const JsonValue& entry, ResultClip& clip, std::string& error) {
  const JsonValue* video = find_member(entry, "hasVideo");
  const JsonValue* media = find_member(entry, "media");
  std::string status;
  // The order matters: video and media are tested for null before they are looked into. Reading
  // stops at the first missing part, which may leave clip half filled; the caller drops it then.
  const bool complete =
      read_string(entry, "id", clip.id) && read_string(entry, "path", clip.path) &&
      read_string(entry, "device", clip.device) && read_string(entry, "status", status) &&
      read_int(entry, "session", clip.session) && read_number(entry, "start", clip.start) &&
      read_number(entry, "duration", clip.duration) && video != nullptr && video->type == JsonType::Bool &&
      media != nullptr && media->type == JsonType::Object && read_number(*media, "fps", clip.media.fps) &&
      read_int(*media, "width", clip.media.width) && read_int(*media, "height", clip.media.height) &&
      read_int(*media, "audioChannels", clip.media.audioChannels) &&
      read_number(*media, "audioRate", clip.media.audioRate);
  if (!complete) {
    error =
        "a clip entry of the result lacks id, path, device, status, session, start, duration, hasVideo or "
        "media";
    return false;
  }
  // The word is turned into a status only after the completeness check, so the message can name
  // the clip by its id.
  if (!status_from_word(status, clip.status)) {
    error = "clip " + clip.id + " has the unknown status " + status;
    return false;
  }
  clip.media.hasVideo = video->boolean;
  clip.driftPpm = optional_number(entry, "drift");
  clip.residualMs = optional_number(entry, "residual");
  // A drift of a million ppm or more would stop or reverse the clip.
  const double drift = clip.driftPpm.value_or(0.0);
  // The comparisons are written as "not within" so that NaN fails them too. Both drift limits are
  // excluded: at -1000000 ppm the factor 1 + drift * 1e-6 is 0.
  if (!(drift > -1e6 && drift < 1e6) || !(clip.duration >= 0.0) || !std::isfinite(clip.start)) {
    error = "clip " + clip.id + " has a start, duration or drift no timeline can hold";
    return false;
  }
  return true;
}

// A request entry that lacks one of the three texts, or has another type there, counts as a
// different clip.
bool same_clip(const JsonValue& asked, const ResultClip& clip) {
  std::string id, path, device;
  return read_string(asked, "id", id) && read_string(asked, "path", path) &&
         read_string(asked, "device", device) && id == clip.id && path == clip.path && device == clip.device;
}

}  // namespace

bool read_result_document(const std::string& document, const std::string& request, SyncResult& out,
                          std::string& error) {
  JsonValue result, asked;
  if (!parse_json(document, result) || result.type != JsonType::Object) {
    error = "the result document is not a JSON object";
    return false;
  }
  if (!parse_json(request, asked) || asked.type != JsonType::Object) {
    error = "the request is not a JSON object";
    return false;
  }
  const JsonValue* entries = find_member(result, "clips");
  const JsonValue* askedClips = find_member(asked, "clips");
  if (entries == nullptr || entries->type != JsonType::Array) {
    error = "the result document has no clips";
    return false;
  }
  // Equal lengths let the loop below use one index for both arrays.
  if (askedClips == nullptr || askedClips->type != JsonType::Array ||
      askedClips->array.size() != entries->array.size()) {
    error = "the request does not list the result's clips";
    return false;
  }
  // Its sessionCount and seconds keep their default of 0, as the loop fills in clips only.
  SyncResult read;
  for (std::size_t i = 0; i < entries->array.size(); ++i) {
    ResultClip clip;
    if (!read_clip(entries->array[i], clip, error)) return false;
    if (!same_clip(askedClips->array[i], clip)) {
      // The position is given counting from 1, while the arrays count from 0.
      error = "clip " + std::to_string(i + 1) + " of the request is not clip " + clip.id + " of the result";
      return false;
    }
    read.clips.push_back(std::move(clip));
  }
  out = std::move(read);
  return true;
}

}  // namespace velmo
