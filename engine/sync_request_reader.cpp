#include "engine/sync_request_reader.h"

#include <cfloat>
#include <cmath>

namespace velmo {

namespace {

// A number too large for a double reads as infinity; such an option would
// place clips at infinity or join any clips at all, so it is refused.
bool take_number(const JsonValue& value, double& option) {
  if (!std::isfinite(value.number)) return false;
  option = value.number;
  return true;
}

// Also refused: a value beyond the float range, which would become infinity.
bool take_number(const JsonValue& value, float& option) {
  if (!std::isfinite(value.number) || std::fabs(value.number) > FLT_MAX) return false;
  option = static_cast<float>(value.number);
  return true;
}

}  // namespace

std::optional<SyncRequest> parse_sync_request(bool parsed, const JsonValue& root) {
  if (!parsed || root.type != JsonType::Object) return std::nullopt;
  const JsonValue* clips = find_member(root, "clips");
  if (clips == nullptr) return std::nullopt;

  SyncRequest request;
  // A "clips" value that is not an array has no elements: the driver then
  // reports that no clips were given.
  for (const JsonValue& element : clips->array) {
    if (element.members.empty()) return std::nullopt;
    const JsonValue* id = find_member(element, "id");
    const JsonValue* path = find_member(element, "path");
    const JsonValue* device = find_member(element, "device");
    if (id == nullptr || path == nullptr || device == nullptr) return std::nullopt;
    request.clips.push_back(ClipInput{id->string, path->string, device->string});
  }

  if (const JsonValue* options = find_member(root, "options")) {
    SyncOptions& o = request.options;
    // True when the option is absent or holds a usable number.
    auto number = [&](const char* key, auto& option) {
      const JsonValue* v = find_member(*options, key);
      return v == nullptr || take_number(*v, option);
    };
    if (!number("minScore", o.minScore) || !number("overlapTolerance", o.overlapTolerance))
      return std::nullopt;
    if (const JsonValue* v = find_member(*options, "placeUnsyncedByTime")) o.placeUnsyncedByTime = v->boolean;
    if (!number("joinRatio", o.joinRatio) || !number("sessionGap", o.sessionGap)) return std::nullopt;
    if (const JsonValue* v = find_member(*options, "refine")) o.refine = v->boolean;
  }
  return request;
}

}  // namespace velmo
