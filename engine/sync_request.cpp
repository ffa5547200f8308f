/*
 * Builds a SyncRequest from an already parsed JSON tree. parse_sync_request gives nothing when the
 * shape is wrong, and read_sync_request turns that into the end of the process.
 */
#include "engine/sync_request.h"

#include "platform/stderr_channels.h"

namespace velmo {

std::optional<SyncRequest> parse_sync_request(bool parsed, const JsonValue& root) {
  if (!parsed || root.type != JsonType::Object) return std::nullopt;
  const JsonValue* clips = find_member(root, "clips");
  if (clips == nullptr) return std::nullopt;

  SyncRequest request;
  // A "clips" value that is not an array has no elements: the driver then
  // reports that no clips were given.
  for (const JsonValue& element : clips->array) {
    // One element without members, such as {}, rejects the whole request rather than dropping that
    // clip.
    if (element.members.empty()) return std::nullopt;
    const JsonValue* id = find_member(element, "id");
    const JsonValue* path = find_member(element, "path");
    const JsonValue* device = find_member(element, "device");
    // Only the presence of the three keys is required here; their values are not checked.
    if (id == nullptr || path == nullptr || device == nullptr) return std::nullopt;
    request.clips.push_back(ClipInput{id->string, path->string, device->string});
  }

  if (const JsonValue* options = find_member(root, "options")) {
    // o refers to options that already hold their defaults, so an absent key changes nothing:
    // without "minScore" it stays 15.
    SyncOptions& o = request.options;
    if (const JsonValue* v = find_member(*options, "minScore")) o.minScore = static_cast<float>(v->number);
    if (const JsonValue* v = find_member(*options, "overlapTolerance")) o.overlapTolerance = v->number;
    if (const JsonValue* v = find_member(*options, "placeUnsyncedByTime")) o.placeUnsyncedByTime = v->boolean;
    if (const JsonValue* v = find_member(*options, "joinRatio")) o.joinRatio = static_cast<float>(v->number);
    if (const JsonValue* v = find_member(*options, "sessionGap")) o.sessionGap = v->number;
    if (const JsonValue* v = find_member(*options, "refine")) o.refine = v->boolean;
  }
  return request;
}

SyncRequest read_sync_request(bool parsed, const JsonValue& root) {
  std::optional<SyncRequest> request = parse_sync_request(parsed, root);
  // Must not return, since the next line dereferences the optional.
  if (!request) fatal_error("Bad sync request");
  return std::move(*request);
}

}  // namespace velmo
