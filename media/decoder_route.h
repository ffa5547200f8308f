// The decoder route's steps that do not depend on which platform decoder
// stands behind it: which media facts it fills and when, the order of the
// steps, the reason texts, the block loop, the samples of an MP3 that are
// not the clip's own, and the finished signal. Each platform file wraps its
// decoder in a small source type with the operations below and hands it to
// run_decoder_route; nothing here is virtual.
//
//   MySource source;                       // already opened on the clip
//   return run_decoder_route(source, bytes, clip, delivered);
//
// A source provides:
//   static constexpr const char* kCannotDecode;  // the reason naming its decoder
//   std::optional<double> duration_seconds();    // whole media, when known
//   std::optional<VideoStreamFacts> first_video_stream();
//   bool select_first_audio_stream();            // false: no audio stream
//   std::optional<AudioStreamFacts> first_audio_stream();  // native type
//   bool set_float_output();                     // interleaved 32-bit float
//   AudioStreamFacts output_format();            // the completed output type
//   BlockRead read_block(DecodedBlockMixer&);    // pushes what it decoded
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "media/analysis_resample.h"
#include "media/audio_rate.h"
#include "media/byte_source.h"
#include "media/clip_audio.h"
#include "media/decoded_block_mixer.h"
#include "media/decoder_priming.h"
#include "media/mp3_gapless.h"
#include "media/platform_decoder.h"

namespace velmo {

// The reasons for a file the decoder cannot open or decode name the decoder;
// each platform file states them beside its source.
inline constexpr const char* kReasonUnknownFormat = "Unknown audio format";
inline constexpr const char* kReasonReadFailed = "Reading the audio failed part way";

struct FrameRatio {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 0;
};

struct VideoStreamFacts {
  std::optional<std::uint32_t> width;  // pixels; both or neither present
  std::optional<std::uint32_t> height;
  std::optional<FrameRatio> frameRate;  // frames per second as a ratio
};

struct AudioStreamFacts {
  std::optional<std::uint32_t> channels;
  std::optional<std::uint32_t> rate;  // Hz
};

enum class BlockRead {
  more,         // a block was taken (or skipped, or none came): read on
  endOfStream,  // the last block has been taken
  failed,       // the read failed; nothing decoded so far is usable
};

// Frames the decoded audio should hold, from the duration the source
// reports; 0 (no hint) when it reports none, or more than a clip of the
// longest expected length, so that a damaged or hostile header cannot make
// the signal claim a large block of memory up front.
inline std::uint64_t expected_frames(std::optional<double> seconds, std::uint32_t rate) {
  constexpr double kLongestExpectedSeconds = 4.0 * 3600.0;  // tuning constant
  if (!seconds || !(*seconds > 0.0) || *seconds > kLongestExpectedSeconds) return 0;
  return static_cast<std::uint64_t>(*seconds * static_cast<double>(rate));
}

// bytes: the clip the source decodes, for the facts only its bytes tell.
template <class Source>
std::optional<std::string> run_decoder_route(Source& source, ByteSource& bytes, ClipAudio& clip,
                                             DeliveredAudio* delivered) {
  // Work on a copy so that a failure leaves the caller's clip untouched.
  ClipAudio result = clip;

  const std::optional<double> sourceSeconds = source.duration_seconds();
  if (sourceSeconds) result.duration = *sourceSeconds;

  if (std::optional<VideoStreamFacts> video = source.first_video_stream()) {
    result.media.hasVideo = true;
    if (result.media.width == 0 && video->width && video->height) {
      result.media.width = static_cast<std::int32_t>(*video->width);
      result.media.height = static_cast<std::int32_t>(*video->height);
    }
    if (result.media.fps == 0.0 && video->frameRate && video->frameRate->denominator != 0) {
      result.media.fps = static_cast<double>(video->frameRate->numerator) /
                         static_cast<double>(video->frameRate->denominator);
    }
  }

  if (!source.select_first_audio_stream()) {
    clip = std::move(result);
    return std::nullopt;
  }

  if (std::optional<AudioStreamFacts> audio = source.first_audio_stream()) {
    if (result.media.audioChannels == 0) {
      result.media.audioChannels = static_cast<std::int32_t>(audio->channels.value_or(0));
      result.media.audioRate = static_cast<double>(audio->rate.value_or(0));
    }
  }

  if (!source.set_float_output()) return std::string(Source::kCannotDecode);

  // The decoding format only interprets the decoded bytes; the media facts
  // keep what the container or the native type said.
  const AudioStreamFacts output = source.output_format();
  const std::uint32_t channels = output.channels.value_or(1);
  const std::uint32_t rate = output.rate.value_or(48000);
  if (channels == 0 || !is_audio_rate(rate)) return std::string(kReasonUnknownFormat);

  DecodedBlockMixer mixer(static_cast<int>(channels), static_cast<double>(rate),
                          expected_frames(sourceSeconds, rate));
  // An MP3 decoder may or may not drop the samples in front of and behind
  // the clip's own; the stream is reduced both ways, and its length decides
  // at the end which one is the clip (decoder_priming.h).
  const std::optional<Mp3Gapless> gapless = read_mp3_gapless(bytes);
  const std::optional<DecodedSpan> span =
      gapless && gapless->sampleRate == rate ? primed_span(*gapless) : std::nullopt;
  if (span) mixer.reduce_span_too(*span);
  for (;;) {
    const BlockRead read = source.read_block(mixer);
    if (read == BlockRead::failed) return std::string(kReasonReadFailed);
    if (read == BlockRead::endOfStream) break;
  }

  result.signal = mixer.finish(span && decoder_kept_priming(*gapless, mixer.frames_pushed()));
  if (result.duration <= 0.0) result.duration = static_cast<double>(result.signal.size()) / kAnalysisRate;
  clip = std::move(result);
  if (delivered != nullptr) *delivered = {static_cast<std::int32_t>(channels), static_cast<double>(rate)};
  return std::nullopt;
}

}  // namespace velmo
