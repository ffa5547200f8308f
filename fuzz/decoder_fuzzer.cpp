// The decoder route over one file's bytes: a signal or one of its reasons.
#include <cstddef>
#include <cstdint>

#include "media/byte_source.h"
#include "media/platform_decoder.h"
#include "platform/process_policy.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velmo::apply_process_policy();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmo::MemorySource source({data, size});
  velmo::ClipAudio clip;
  // A name without an extension: the decoder goes by the bytes alone.
  (void)velmo::decode_with_platform("input", source, clip);
  return 0;
}
