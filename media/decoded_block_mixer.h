// Mixes the interleaved 32-bit float blocks that a platform decoder delivers
// down to mono and streams them into a decimator, so that only the reduced
// signal grows with the clip. It knows nothing about where the blocks come
// from; the decoder route (decoder_route.h) drives it.
//
//   DecodedBlockMixer mixer(2, 48000.0);
//   mixer.push(bytes, byteCount);            // once per decoded block
//   std::vector<float> signal = mixer.finish();
#pragma once

#include <cstddef>
#include <vector>

#include "media/analysis_signal.h"

namespace velmo {

class DecodedBlockMixer {
 public:
  // channels >= 1 samples per frame, rate > 0 frames per second (Hz).
  DecodedBlockMixer(int channels, double rate);

  // Interleaved native-endian floats, borrowed for the call. Only whole
  // frames count: a trailing partial frame is ignored.
  void push(const void* bytes, std::size_t byteCount);

  // The analysis signal of everything pushed. Call once, as the last use.
  std::vector<float> finish();

 private:
  int channels_;
  Decimator decimator_;
  std::vector<float> mono_;  // reused for every block
};

}  // namespace velmo
