#include "media/platform_decoder.h"

namespace velmo {

std::optional<std::string> decode_with_platform(const std::string& path, ClipAudio& clip) {
  (void)path;
  (void)clip;
  return std::string("Windows can't open this file");
}

}  // namespace velmo
