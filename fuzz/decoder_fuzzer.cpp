// The decoder route over one file: a signal or one of its reasons.
#include <cstddef>
#include <cstdint>

#include "fuzz/memory_file.h"
#include "media/platform_decoder.h"
#include "platform/process_policy.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velmo::apply_process_policy();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static velmo::fuzz::MemoryFile file;
  const std::string& path = file.hold(data, size);
  velmo::ClipAudio clip;
  (void)velmo::decode_with_platform(path, clip);
  return 0;
}
