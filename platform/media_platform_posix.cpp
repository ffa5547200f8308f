/*
 * Makes the per-thread begin and end calls do nothing here.
 */
#include "platform/media_platform.h"

namespace velmo {

void begin_media_thread() {}

void end_media_thread() {}

}  // namespace velmo
