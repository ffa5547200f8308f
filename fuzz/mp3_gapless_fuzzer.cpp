// The MP3 gapless facts over one file's bytes: its ID3v2 tags stepped over,
// then the first frame parsed; facts or nothing.
#include <cstddef>
#include <cstdint>

#include "media/byte_source.h"
#include "media/mp3_gapless.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmo::MemorySource source({data, size});
  (void)velmo::read_mp3_gapless(source);
  return 0;
}
