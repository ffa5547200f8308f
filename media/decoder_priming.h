// MP3 decoders disagree about the samples that are not the clip's own: some
// hand over every sample of every frame (the encoder's delay and the
// decoder's own 529-sample delay in front, the rest of the padding behind),
// others drop them as the file's Info frame asks. Which one stands behind
// the platform's decoder is learnt only from how many samples it delivered,
// so the decoder route reduces the decoded stream twice, as delivered and
// cut to the span below, and keeps the one that fits (decoder_route.h).
//
//   if (auto span = primed_span(facts)) mixer.reduce_span_too(*span);
//   ... decode ...
//   signal = mixer.finish(span && decoder_kept_priming(facts, mixer.frames_pushed()));
#pragma once

#include <cstdint>
#include <optional>

#include "media/mp3_gapless.h"

namespace velmo {

// Decoded frames first .. first + count - 1 (at the stream's own rate).
struct DecodedSpan {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
};

// A layer III decoder's output lags its input by this many samples.
inline constexpr std::uint32_t kLayer3DecoderDelay = 529;

// Where the clip's own samples lie in a stream that holds every sample of
// every frame, cut to what the frames hold; nothing when the delays fill
// every frame.
std::optional<DecodedSpan> primed_span(const Mp3Gapless& facts);

// Whether a decoder that delivered this many frames kept the delays and
// padding: the stream reaches past the end of primed_span and is no longer
// than all frames. A decoder that trimmed delivers the clip's own samples
// only, fewer than that end; a longer stream (frames the Info frame does not
// count) is taken as delivered.
bool decoder_kept_priming(const Mp3Gapless& facts, std::uint64_t delivered);

}  // namespace velmo
