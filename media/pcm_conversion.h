// PCM samples as files store them, mixed to one mono float per frame (full
// scale 1.0), the first step of every clip's analysis signal. Nothing here
// fails: unknown sample layouts read as silence.
//
//   pcm_to_mono(bytes, frames, format, mono.data());
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmo {

// Interleaved PCM as stored in a file.
struct PcmFormat {
  double sampleRate = 0;           // frames per second
  std::int32_t channels = 0;       // samples per frame, at least 1
  std::int32_t bitsPerSample = 0;  // 8, 16, 24 or 32
  bool bigEndian = false;          // byte order of multi-byte samples
  bool isFloat = false;            // 32-bit IEEE samples instead of integers
};

// One mono float per frame into out (caller's buffer of `frames` floats);
// allocates nothing. 8-bit samples are unsigned and centred on 128.
void pcm_to_mono(const unsigned char* bytes, std::size_t frames, const PcmFormat& format, float* out);

}  // namespace velmo
