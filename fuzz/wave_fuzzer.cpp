// The WAVE route over one file's bytes: it reads the clip or says it is not
// its own.
#include <cstddef>
#include <cstdint>

#include "media/byte_source.h"
#include "media/wave_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmo::MemorySource source({data, size});
  velmo::ClipAudio clip;
  (void)velmo::read_wave_clip(source, clip);
  return 0;
}
