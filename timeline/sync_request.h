// The sync request as the pipeline takes it: the clips to line up, in
// request order, and the options. Types only; reading them from JSON is the
// front end's job.
#pragma once

#include <string>
#include <vector>

namespace velmo {

struct ClipInput {
  std::string id;      // the caller's identifier, echoed in the result
  std::string path;    // UTF-8 path of the media file
  std::string device;  // clips with byte-equal labels come from one device
};

struct SyncOptions {
  float minScore = 15.0f;           // pair matches scoring below are dropped
  double overlapTolerance = 1.0;    // seconds two clips of one device may overlap
  bool placeUnsyncedByTime = true;  // single clips may join a session by clock
  float joinRatio = 0.35f;          // weak-join threshold, fraction of the median
  double sessionGap = 30.0;         // seconds of timeline between sessions
  bool refine = false;              // the refined mode: more of each pair, groups solved whole
};

struct SyncRequest {
  std::vector<ClipInput> clips;
  SyncOptions options;
};

}  // namespace velmo
