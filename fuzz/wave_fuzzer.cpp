// The WAVE route over one file: it reads the clip or says it is not its own.
#include <cstddef>
#include <cstdint>

#include "fuzz/memory_file.h"
#include "media/wave_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static velmo::fuzz::MemoryFile file;
  const std::string& path = file.hold(data, size);
  velmo::ClipAudio clip;
  try {
    (void)velmo::read_wave_clip(path, clip);
  } catch (const velmo::ClipReadError&) {
  }
  return 0;
}
