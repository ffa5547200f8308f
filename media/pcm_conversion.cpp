// PCM bytes to one mono float per frame.
#include <cstdint>
#include <cstring>

#include "media/analysis_signal.h"

namespace velmo {

namespace {

std::uint32_t load_u16(const unsigned char* p, bool big) {
  return big ? (std::uint32_t{p[0]} << 8) | p[1] : (std::uint32_t{p[1]} << 8) | p[0];
}

std::uint32_t load_u24(const unsigned char* p, bool big) {
  return big ? (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]
             : (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

std::uint32_t load_u32(const unsigned char* p, bool big) {
  return big ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3]
             : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// One sample's value, full scale 1.0.
struct Unsigned8 {
  static constexpr int bytes = 1;
  static float value(const unsigned char* p, bool) { return static_cast<float>(int{p[0]} - 128) * 0x1p-7f; }
};
struct Signed24 {
  static constexpr int bytes = 3;
  static float value(const unsigned char* p, bool big) {
    const std::int32_t s = static_cast<std::int32_t>(load_u24(p, big) << 8) >> 8;
    return static_cast<float>(s) * 0x1p-23f;
  }
};
struct Signed32 {
  static constexpr int bytes = 4;
  // The integer is rounded to float once; the power-of-two scale is exact.
  static float value(const unsigned char* p, bool big) {
    return static_cast<float>(static_cast<std::int32_t>(load_u32(p, big))) * 0x1p-31f;
  }
};
struct Float32 {
  static constexpr int bytes = 4;
  static float value(const unsigned char* p, bool big) {
    const std::uint32_t bits = load_u32(p, big);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
};

// Samples become floats and are added in channel order; the float sum is then
// multiplied by the float constant 1 / channels. Channels is a template
// argument for the common layouts so the loop body is straight-line code.
template <typename Sample, int FixedChannels>
void mix_frames(const unsigned char* bytes, std::size_t frames, int channels, bool big, float* out) {
  if constexpr (FixedChannels > 0) channels = FixedChannels;
  const float scale = 1.0f / static_cast<float>(channels);
  const std::size_t frameBytes = static_cast<std::size_t>(channels) * Sample::bytes;
  for (std::size_t f = 0; f < frames; ++f) {
    const unsigned char* p = bytes + f * frameBytes;
    float sum = Sample::value(p, big);
    for (int c = 1; c < channels; ++c) sum += Sample::value(p + c * Sample::bytes, big);
    out[f] = sum * scale;
  }
}

// 16-bit samples are added as integers and the sum is scaled once by the
// float constant 2^-15 / channels (exact integer sum, one rounding).
template <int FixedChannels>
void mix_frames_16(const unsigned char* bytes, std::size_t frames, int channels, bool big, float* out) {
  if constexpr (FixedChannels > 0) channels = FixedChannels;
  const float scale = 0x1p-15f / static_cast<float>(channels);
  const std::size_t frameBytes = static_cast<std::size_t>(channels) * 2;
  for (std::size_t f = 0; f < frames; ++f) {
    const unsigned char* p = bytes + f * frameBytes;
    std::int64_t sum = 0;
    for (int c = 0; c < channels; ++c) sum += static_cast<std::int16_t>(load_u16(p + 2 * c, big));
    out[f] = static_cast<float>(sum) * scale;
  }
}

template <typename Sample>
void mix_any(const unsigned char* bytes, std::size_t frames, int channels, bool big, float* out) {
  if (channels == 1) return mix_frames<Sample, 1>(bytes, frames, channels, big, out);
  if (channels == 2) return mix_frames<Sample, 2>(bytes, frames, channels, big, out);
  mix_frames<Sample, 0>(bytes, frames, channels, big, out);
}

}  // namespace

void pcm_to_mono(const unsigned char* bytes, std::size_t frames, const PcmFormat& format, float* out) {
  const int channels = format.channels;
  const bool big = format.bigEndian;
  if (channels < 1) {
    std::memset(out, 0, frames * sizeof(float));
    return;
  }
  switch (format.bitsPerSample) {
    case 8:
      return mix_any<Unsigned8>(bytes, frames, channels, big, out);
    case 16:
      if (channels == 1) return mix_frames_16<1>(bytes, frames, channels, big, out);
      if (channels == 2) return mix_frames_16<2>(bytes, frames, channels, big, out);
      return mix_frames_16<0>(bytes, frames, channels, big, out);
    case 24:
      return mix_any<Signed24>(bytes, frames, channels, big, out);
    case 32:
      if (format.isFloat) return mix_any<Float32>(bytes, frames, channels, big, out);
      return mix_any<Signed32>(bytes, frames, channels, big, out);
    default:
      std::memset(out, 0, frames * sizeof(float));
  }
}

}  // namespace velmo
