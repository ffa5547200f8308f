// What kind of media file a file starts as, from its first bytes alone, so
// that a file no reader can take can be called damaged rather than foreign.
//
//   media_signature("MVI_0001.MP4") == "an MP4 or QuickTime movie"
#pragma once

#include <string>

namespace velmo {

// "an MP4 or QuickTime movie", "a WAVE file", ... or an empty text when the
// first bytes are no media format's, or the file cannot be read.
std::string media_signature(const std::string& path);

}  // namespace velmo
