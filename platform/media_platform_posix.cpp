#include "platform/media_platform.h"

extern "C" {
#include <libavutil/log.h>
}

namespace velmo {

// FFmpeg reports damaged blocks and guesses on standard error by default;
// the engine's standard error carries only its own lines.
void start_media_platform() { av_log_set_level(AV_LOG_QUIET); }

void begin_media_thread() {}

void end_media_thread() {}

}  // namespace velmo
