// What this program changes for its whole process, all in one place, done
// once by main before anything else runs. Library code never changes
// process-wide state itself. The policy:
//
// - Standard input and output carry bytes: binary mode where the C runtime
//   would translate line ends (std_streams.h).
// - The platform's media decoder is started once (Media Foundation on
//   Windows; FFmpeg needs no start).
// - FFmpeg writes nothing on standard error: the engine's standard error
//   carries only its own lines.
// - FFmpeg may ask for no single buffer over 256 MiB, so that a few bytes of
//   damaged header cannot ask for gigabytes.
// - glibc's fast bins are off: FFmpeg allocates and frees a buffer for every
//   packet, and merging freed blocks as they go makes reading camera AAC
//   about 6 % faster.
//
// Programs that run the decoder the way the engine does (fuzz programs,
// benchmarks, tests of the decoder route) apply the same policy first.
//
//   int main(int argc, char** argv) { apply_process_policy(); return run_engine(argc, argv); }
#pragma once

namespace velmo {

void apply_process_policy();

}  // namespace velmo
