// Mixes the interleaved 32-bit float blocks that a platform decoder delivers
// down to mono and streams them into a decimator, so that only the reduced
// signal grows with the clip. It knows nothing about where the blocks come
// from; the decoder route (decoder_route.h) drives it.
//
// The filtering runs on a helper thread of its own, fed with mono chunks in
// order through a short queue, so that decoding and filtering overlap; the
// signal is the same as if every block were filtered as it arrives.
//
// It can also reduce one span of the mono stream on its own, as if only that
// span had been decoded, for a caller that learns only at the end of the
// stream which of the two it wants (decoder_priming.h).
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
#include <optional>
#include <thread>
#include <vector>

#include "media/decimator.h"
#include "media/decoder_priming.h"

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

  // Also reduce the frames of span on their own, for finish(true). Call
  // before the first push.
  void reduce_span_too(DecodedSpan span);

  // Whole frames pushed so far.
  std::uint64_t frames_pushed() const { return pushed_; }

  // The analysis signal of everything pushed, or with spanOnly (after
  // reduce_span_too) of the span's frames alone. Call once, as the last use.
  std::vector<float> finish(bool spanOnly = false);

 private:
  template <std::size_t Channels>
  void push_frames(const unsigned char* block, std::size_t byteCount);
  template <std::size_t Lanes, std::size_t Channels>
  static void mix_frames(const unsigned char* frames, std::size_t channels, float* out);
  template <std::size_t Lanes>
  static void mix_planes(const float* const* planes, std::size_t first, std::size_t channels, float* out);
  void hand_over();
  void filter(const float* samples, std::size_t count);
  void filter_chunks();
  void stop_helper(bool drop);

  // Mono samples on their way to the filter; the storage keeps its full
  // size, so that refilling it writes each sample once.
  struct MonoChunk {
    std::vector<float> samples;
    std::size_t count = 0;  // samples filled
  };

  int channels_;
  double rate_;
  std::uint64_t pushed_ = 0;  // frames, counted on the decoding thread
  MonoChunk mono_;            // the chunk being filled on the decoding thread

  // Used by the helper thread while it runs.
  Decimator decimator_;
  std::optional<Decimator> spanDecimator_;
  DecodedSpan span_;
  std::uint64_t filtered_ = 0;  // mono samples filtered so far

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<MonoChunk> full_;    // chunks waiting for the filter, in order
  std::vector<MonoChunk> spare_;  // filtered chunks, for reuse
  bool ended_ = false;            // no more chunks will come
  bool dropped_ = false;          // the chunks still queued are not wanted
  std::thread helper_;            // not joinable: filtering inline
};

}  // namespace velmo
