// A clip's loudness curve for the result document, from its analysis signal.
//
//   std::vector<std::int32_t> envelope = compute_envelope(signal);
#pragma once

#include <cstdint>
#include <vector>

namespace velmo {

// Loudness per 0.1 s (200 samples), in whole dB of mean power; -100 floor.
std::vector<std::int32_t> compute_envelope(const std::vector<float>& signal);

}  // namespace velmo
