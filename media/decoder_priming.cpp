#include "media/decoder_priming.h"

#include <algorithm>

namespace velmo {

std::optional<DecodedSpan> primed_span(const Mp3Gapless& facts) {
  const std::uint64_t lead = std::uint64_t{facts.encoderDelay} + kLayer3DecoderDelay;
  const std::uint64_t all = facts.all_samples();
  if (lead >= all) return std::nullopt;
  // Padding shorter than the decoder's delay leaves the clip's last samples
  // in no frame's output.
  return DecodedSpan{lead, std::min(facts.real_samples(), all - lead)};
}

bool decoder_kept_priming(const Mp3Gapless& facts, std::uint64_t delivered) {
  const std::optional<DecodedSpan> span = primed_span(facts);
  return span && delivered >= span->first + span->count && delivered <= facts.all_samples();
}

}  // namespace velmo
