// PCM bytes to one mono float per frame.
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "media/pcm_conversion.h"
#include "platform/cpu_features.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMO_PCM_X86 1
#include <immintrin.h>
#endif

namespace velmo {

namespace {

template <bool Big>
std::uint32_t load_u16(const unsigned char* p) {
  return Big ? (std::uint32_t{p[0]} << 8) | p[1] : (std::uint32_t{p[1]} << 8) | p[0];
}

template <bool Big>
std::uint32_t load_u24(const unsigned char* p) {
  return Big ? (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]
             : (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

template <bool Big>
std::uint32_t load_u32(const unsigned char* p) {
  return Big ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3]
             : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// One sample's value, full scale 1.0. value_inside may also read the byte
// just before the sample, so it is used for every frame but a block's first.
struct Unsigned8 {
  static constexpr int bytes = 1;
  template <bool>
  static float value(const unsigned char* p) {
    return static_cast<float>(int{p[0]} - 128) * 0x1p-7f;
  }
  template <bool Big>
  static float value_inside(const unsigned char* p) {
    return value<Big>(p);
  }
};
struct Signed24 {
  static constexpr int bytes = 3;
  template <bool Big>
  static float value(const unsigned char* p) {
    const std::int32_t s = static_cast<std::int32_t>(load_u24<Big>(p) << 8) >> 8;
    return static_cast<float>(s) * 0x1p-23f;
  }
  // Little-endian samples on a little-endian machine: one 4-byte load that
  // ends at the sample's last byte, then an arithmetic shift drops the byte
  // before it and sign-extends. Same integer, so the same float.
  template <bool Big>
  static float value_inside(const unsigned char* p) {
    if constexpr (!Big && std::endian::native == std::endian::little) {
      std::uint32_t word;
      std::memcpy(&word, p - 1, sizeof word);
      return static_cast<float>(static_cast<std::int32_t>(word) >> 8) * 0x1p-23f;
    } else {
      return value<Big>(p);
    }
  }
};
struct Signed32 {
  static constexpr int bytes = 4;
  // The integer is rounded to float once; the power-of-two scale is exact.
  template <bool Big>
  static float value(const unsigned char* p) {
    return static_cast<float>(static_cast<std::int32_t>(load_u32<Big>(p))) * 0x1p-31f;
  }
  template <bool Big>
  static float value_inside(const unsigned char* p) {
    return value<Big>(p);
  }
};
struct Float32 {
  static constexpr int bytes = 4;
  template <bool Big>
  static float value(const unsigned char* p) {
    const std::uint32_t bits = load_u32<Big>(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  template <bool Big>
  static float value_inside(const unsigned char* p) {
    return value<Big>(p);
  }
};

// Samples become floats and are added in channel order; the float sum is then
// multiplied by the float constant 1 / channels. Channels is a template
// argument for the common layouts so the loop body is straight-line code.
template <typename Sample, bool Big, int FixedChannels>
float mix_frame(const unsigned char* p, int channels, float scale, bool first) {
  if constexpr (FixedChannels > 0) channels = FixedChannels;
  float sum = first ? Sample::template value<Big>(p) : Sample::template value_inside<Big>(p);
  for (int c = 1; c < channels; ++c) sum += Sample::template value_inside<Big>(p + c * Sample::bytes);
  return sum * scale;
}

template <typename Sample, bool Big, int FixedChannels>
void mix_frames(const unsigned char* bytes, std::size_t frames, int channels, float* out) {
  if constexpr (FixedChannels > 0) channels = FixedChannels;
  const float scale = 1.0f / static_cast<float>(channels);
  const std::size_t frameBytes = static_cast<std::size_t>(channels) * Sample::bytes;
  if (frames == 0) return;
  out[0] = mix_frame<Sample, Big, FixedChannels>(bytes, channels, scale, true);
  for (std::size_t f = 1; f < frames; ++f)
    out[f] = mix_frame<Sample, Big, FixedChannels>(bytes + f * frameBytes, channels, scale, false);
}

// 16-bit samples are added as integers and the sum is scaled once by the
// float constant 2^-15 / channels (exact integer sum, one rounding).
template <bool Big, int FixedChannels>
void mix_frames_16(const unsigned char* bytes, std::size_t frames, int channels, float* out) {
  if constexpr (FixedChannels > 0) channels = FixedChannels;
  const float scale = 0x1p-15f / static_cast<float>(channels);
  const std::size_t frameBytes = static_cast<std::size_t>(channels) * 2;
  for (std::size_t f = 0; f < frames; ++f) {
    const unsigned char* p = bytes + f * frameBytes;
    std::int64_t sum = 0;
    for (int c = 0; c < channels; ++c) sum += static_cast<std::int16_t>(load_u16<Big>(p + 2 * c));
    out[f] = static_cast<float>(sum) * scale;
  }
}

template <bool Big>
void mix_16(const unsigned char* bytes, std::size_t frames, int channels, float* out) {
  if (channels == 1) return mix_frames_16<Big, 1>(bytes, frames, channels, out);
  if (channels == 2) return mix_frames_16<Big, 2>(bytes, frames, channels, out);
  mix_frames_16<Big, 0>(bytes, frames, channels, out);
}

#ifdef VELMO_PCM_X86
// Little-endian 24-bit stereo, the recorders' usual layout, four frames at a
// time. Each 128-bit half holds two frames; a byte shuffle puts each
// sample's three bytes at the top of a 32-bit lane as [L, L', R, R'], and an
// arithmetic shift sign-extends it. Then, lane by lane, the operations of
// mix_frame: the integer to float (exact for 24 bits), times 2^-23, the two
// channels added, times 1/2. Returns the frames done; the rest are left to
// the one-frame loop. Every load stays inside the frames it was given.
__attribute__((target("avx2"))) std::size_t mix_s24le_stereo_avx2(const unsigned char* bytes,
                                                                  std::size_t frames, float* out) {
  const __m256i order = _mm256_setr_epi8(-1, 0, 1, 2, -1, 6, 7, 8, -1, 3, 4, 5, -1, 9, 10, 11,  //
                                         -1, 0, 1, 2, -1, 6, 7, 8, -1, 3, 4, 5, -1, 9, 10, 11);
  const __m256 fullScale = _mm256_set1_ps(0x1p-23f);
  const __m128 half = _mm_set1_ps(1.0f / 2.0f);
  std::size_t f = 0;
  // Four frames are 24 bytes; the second half's load reads 16 from byte 12.
  for (; f + 5 <= frames; f += 4) {
    const unsigned char* p = bytes + f * 6;
    const __m256i raw =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    const __m256i samples = _mm256_srai_epi32(_mm256_shuffle_epi8(raw, order), 8);
    const __m256 values = _mm256_mul_ps(_mm256_cvtepi32_ps(samples), fullScale);
    // [L0 L1 R0 R1 | L2 L3 R2 R3] + [R0 R1 L0 L1 | R2 R3 L2 L3]
    const __m256 sums = _mm256_add_ps(values, _mm256_permute_ps(values, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128 four = _mm_movelh_ps(_mm256_castps256_ps128(sums), _mm256_extractf128_ps(sums, 1));
    _mm_storeu_ps(out + f, _mm_mul_ps(four, half));
  }
  return f;
}
#endif

template <typename Sample, bool Big>
void mix_channels(const unsigned char* bytes, std::size_t frames, int channels, float* out) {
  if (channels == 1) return mix_frames<Sample, Big, 1>(bytes, frames, channels, out);
#ifdef VELMO_PCM_X86
  if constexpr (std::is_same_v<Sample, Signed24> && !Big) {
    if (channels == 2 && cpu_has_avx2()) {
      const std::size_t done = mix_s24le_stereo_avx2(bytes, frames, out);
      return mix_frames<Sample, Big, 2>(bytes + done * 6, frames - done, channels, out + done);
    }
  }
#endif
  if (channels == 2) return mix_frames<Sample, Big, 2>(bytes, frames, channels, out);
  mix_frames<Sample, Big, 0>(bytes, frames, channels, out);
}

template <typename Sample>
void mix_any(const unsigned char* bytes, std::size_t frames, int channels, bool big, float* out) {
  if (big) return mix_channels<Sample, true>(bytes, frames, channels, out);
  mix_channels<Sample, false>(bytes, frames, channels, out);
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
      if (big) return mix_16<true>(bytes, frames, channels, out);
      return mix_16<false>(bytes, frames, channels, out);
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
