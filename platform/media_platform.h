// Per-thread set-up of the platform's media decoder: COM for multithreaded
// use on every thread that reads clips on Windows, nothing elsewhere. The
// decoder's process-wide start is part of the process policy
// (process_policy.h).
#pragma once

namespace velmo {

// On every reading thread, around its reads.
void begin_media_thread();
void end_media_thread();

}  // namespace velmo
