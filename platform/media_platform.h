// Start-up of the platform's media decoder, once per process and per thread.
//
// On Windows this is Media Foundation (started once, never shut down) and
// COM for multithreaded use on every thread that reads clips. Elsewhere the
// decoder needs no process-wide set-up beyond keeping its own log quiet, so
// that nothing but the engine's lines reach standard error.
#pragma once

namespace velmo {

// Once, at engine start-up, before any clip is read. Its outcome is not
// checked: a failure shows up later as clip-reading errors.
void start_media_platform();

// On every reading thread, around its reads.
void begin_media_thread();
void end_media_thread();

}  // namespace velmo
