// What reading one clip yields: its analysis signal, duration, camera clock
// and media facts. A value-initialised ClipAudio is what a clip holds before
// it is read and what stays in its slot when its read fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmo {

struct MediaInfo {
  bool hasVideo = false;
  double fps = 0.0;        // video frames per second, 0 when none
  std::int32_t width = 0;  // pixels, quarter-turn rotation applied
  std::int32_t height = 0;
  std::int32_t audioChannels = 0;  // movie files: summed over sound tracks
  double audioRate = 0.0;          // Hz
};

struct ClipAudio {
  std::vector<float> signal;  // mono, 2000 samples per second, full scale 1.0
  double duration = 0.0;      // seconds
  bool hasClock = false;
  double clockStart = 0.0;  // seconds since 1970 on the device's clock
  MediaInfo media;
};

// How a clip read fails: the message the sync run ends with, and the same
// failure said without the path, for a list of files.
struct ClipReadError {
  std::string message;
  std::string reason;
};

}  // namespace velmo
