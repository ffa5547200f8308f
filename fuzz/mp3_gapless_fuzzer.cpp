// The MP3 gapless parser over the first bytes of a file: facts or nothing.
#include <cstddef>
#include <cstdint>

#include "media/mp3_gapless.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)velmo::parse_mp3_gapless(data, size);
  return 0;
}
