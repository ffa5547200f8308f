#include "platform/process_policy.h"

#include <cstddef>

#ifdef __GLIBC__
#include <malloc.h>
#endif

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "platform/std_streams.h"

namespace velmo {

// Tuning constant: the largest single buffer FFmpeg may ask for. An audio
// packet is kilobytes and a camera's video packet a few megabytes; even an
// uncompressed 8K frame of 16-bit RGBA fits. Without a bound, a few hundred
// bytes of header (an APE file's frame size, say) ask for gigabytes.
constexpr std::size_t kLargestDecoderBuffer = std::size_t{256} << 20;

void apply_process_policy() {
  set_binary_stdio();
  av_log_set_level(AV_LOG_QUIET);
  av_max_alloc(kLargestDecoderBuffer);
#ifdef __GLIBC__
  mallopt(M_MXFAST, 0);
#endif
}

}  // namespace velmo
