// The sample rates that real audio uses, from 8 kHz telephony to 768 kHz
// studio formats with a margin either side. A rate outside is a damaged or
// hostile header: a 1 Hz file would need thousands of times its own size in
// analysis signal, a gigahertz one a filter of millions of taps. Every reading
// route treats such a rate as an audio format it does not know.
//
//   if (!is_audio_rate(format.sampleRate)) return std::nullopt;
#pragma once

namespace velmo {

inline constexpr double kLowestAudioRate = 1000.0;      // Hz
inline constexpr double kHighestAudioRate = 1536000.0;  // Hz

// False for NaN as well.
inline bool is_audio_rate(double hz) { return hz >= kLowestAudioRate && hz <= kHighestAudioRate; }

}  // namespace velmo
