#include "platform/media_platform.h"

#include <cstddef>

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
}

void begin_media_thread() {}

void end_media_thread() {}

}  // namespace velmo
