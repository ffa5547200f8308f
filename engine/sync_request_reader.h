// Reading the sync request from its JSON text.
//
// Values are read by field without checking their JSON kind (a value of
// another kind reads as an empty text, 0 or false); the first member with a
// key wins; unknown keys are ignored at every level.
//
//   std::optional<SyncRequest> r = parse_sync_request(parse_json(text, root), root);
#pragma once

#include <optional>

#include "json/json_reader.h"
#include "timeline/sync_request.h"

namespace velmo {

// The request, or nothing when it must be rejected as "Bad sync request"
// (the caller reports it). Options that are not finite numbers are rejected.
std::optional<SyncRequest> parse_sync_request(bool parsed, const JsonValue& root);

}  // namespace velmo
