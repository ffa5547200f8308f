// The sync request: the clips to line up, in request order, and the options.
//
// Values are read by field without checking their JSON kind (a value of
// another kind reads as an empty text, 0 or false); the first member with a
// key wins; unknown keys are ignored at every level.
//
//   std::optional<SyncRequest> r = parse_sync_request(parse_json(text, root), root);
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json_reader.h"

namespace velmo {

struct ClipInput {
  std::string id;      // the caller's identifier, echoed in the result
  std::string path;    // UTF-8 path of the media file
  std::string device;  // clips with byte-equal labels come from one device
};

struct SyncOptions {
  float minScore = 15.0f;            // pair matches scoring below are dropped
  double overlapTolerance = 1.0;     // seconds two clips of one device may overlap
  bool placeUnsyncedByTime = true;   // single clips may join a session by clock
  float joinRatio = 0.35f;           // weak-join threshold, fraction of the median
  double sessionGap = 30.0;          // seconds of timeline between sessions
};

struct SyncRequest {
  std::vector<ClipInput> clips;
  SyncOptions options;
};

// The request, or nothing when it must be rejected as "Bad sync request".
std::optional<SyncRequest> parse_sync_request(bool parsed, const JsonValue& root);

// As above; a rejection ends the process with the ERROR line "Bad sync request".
SyncRequest read_sync_request(bool parsed, const JsonValue& root);

}  // namespace velmo
