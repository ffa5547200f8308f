// Mixes the interleaved 32-bit float blocks that a platform decoder delivers
// down to mono and streams them into a decimator, so that only the reduced
// signal grows with the clip. It knows nothing about where the blocks come
// from; the decoder route (decoder_route.h) drives it.
//
// The filtering runs on a helper thread of its own, fed with mono chunks in
// order through a short queue, so that decoding and filtering overlap; the
// signal is the same as if every block were filtered as it arrives.
//
//   DecodedBlockMixer mixer(2, 48000.0);
//   mixer.push(bytes, byteCount);            // once per decoded block
//   std::vector<float> signal = mixer.finish();
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "media/decimator.h"

namespace velmo {

class DecodedBlockMixer {
 public:
  // channels >= 1 samples per frame, rate > 0 frames per second (Hz).
  // expectedFrames: how many frames the clip should hold, 0 when unknown; a
  // hint that lets the decimated signal be allocated once.
  DecodedBlockMixer(int channels, double rate, std::uint64_t expectedFrames = 0);
  // Without finish (a failed read) whatever was pushed is dropped.
  ~DecodedBlockMixer();
  DecodedBlockMixer(const DecodedBlockMixer&) = delete;
  DecodedBlockMixer& operator=(const DecodedBlockMixer&) = delete;

  // Interleaved native-endian floats, borrowed for the call. Only whole
  // frames count: a trailing partial frame is ignored.
  void push(const void* bytes, std::size_t byteCount);

  // The same for planar floats: planes[c] holds channel c's samples of
  // frames frames. Borrowed for the call.
  void push_planar(const float* const* planes, std::size_t frames);

  // The analysis signal of everything pushed. Call once, as the last use.
  std::vector<float> finish();

 private:
  template <std::size_t Channels>
  void push_frames(const unsigned char* block, std::size_t byteCount);
  template <std::size_t Lanes, std::size_t Channels>
  static void mix_frames(const unsigned char* frames, std::size_t channels, float* out);
  template <std::size_t Lanes>
  static void mix_planes(const float* const* planes, std::size_t first, std::size_t channels,
                         float* out);
  void hand_over();
  void filter_chunks();
  void stop_helper(bool drop);

  // Mono samples on their way to the filter; the storage keeps its full
  // size, so that refilling it writes each sample once.
  struct MonoChunk {
    std::vector<float> samples;
    std::size_t count = 0;  // samples filled
  };

  int channels_;
  Decimator decimator_;  // used by the helper thread while it runs
  MonoChunk mono_;       // the chunk being filled on the decoding thread

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<MonoChunk> full_;    // chunks waiting for the filter, in order
  std::vector<MonoChunk> spare_;  // filtered chunks, for reuse
  bool ended_ = false;                     // no more chunks will come
  bool dropped_ = false;                   // the chunks still queued are not wanted
  std::thread helper_;                     // not joinable: filtering inline
};

}  // namespace velmo
