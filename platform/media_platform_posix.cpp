#include "platform/media_platform.h"

#include <cstddef>

#ifdef __GLIBC__
#include <malloc.h>
#endif

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace velmo {

// Tuning constant: the largest single buffer FFmpeg may ask for. An audio
// packet is kilobytes and a camera's video packet a few megabytes; even an
// uncompressed 8K frame of 16-bit RGBA fits. Without a bound, a few hundred
// bytes of header (an APE file's frame size, say) ask for gigabytes.
constexpr std::size_t kLargestDecoderBuffer = std::size_t{256} << 20;

void start_media_platform() {
  // FFmpeg reports damaged blocks and guesses on standard error by default;
  // the engine's standard error carries only its own lines.
  av_log_set_level(AV_LOG_QUIET);
  av_max_alloc(kLargestDecoderBuffer);
#ifdef __GLIBC__
  // FFmpeg allocates and frees a buffer for every packet it reads. With
  // glibc's fast bins on, those requests keep sweeping the freed small
  // blocks together first; without them the blocks are merged as they are
  // freed, and reading camera AAC takes about 6 % less time.
  mallopt(M_MXFAST, 0);
#endif
}

void begin_media_thread() {}

void end_media_thread() {}

}  // namespace velmo
