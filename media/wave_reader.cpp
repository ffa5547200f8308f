#include "media/wave_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/analysis_resample.h"
#include "media/audio_rate.h"
#include "media/byte_cursor.h"
#include "media/decimator.h"

namespace velmo {

namespace {

constexpr std::uint64_t kFramesPerRead = 262144;
// The channel count is a 16-bit field, so 262,144 frames can ask for
// gigabytes; reads stop at this many bytes (whole frames, at least one).
constexpr std::uint64_t kMaxReadBytes = 8u << 20;

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

struct FormatChunk {
  std::uint32_t code = 0;
  std::uint32_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint32_t bits = 0;
};

// fmt: the format code (or, for the extensible format in a chunk of at least
// 26 bytes, the first two bytes of its subformat), channels, rate and bits.
bool read_format_chunk(ByteSource& source, std::uint64_t dataOffset, std::uint32_t size,
                       FormatChunk& format) {
  unsigned char d[40];
  const std::size_t wanted = std::min<std::uint32_t>(size, sizeof d);
  if (size < 16 || !source.read_exactly(dataOffset, d, wanted)) return false;
  ByteCursor c(d, wanted);
  // code, channels, rate, byte rate and block align (skipped), bits.
  if (!c.le16(format.code) || !c.le16(format.channels) || !c.le32(format.sampleRate) || !c.skip(6) ||
      !c.le16(format.bits))
    return false;
  // The extensible format's subformat identifier starts at 24.
  if (format.code == kFormatExtensible && size >= 26 && !(c.seek(24) && c.le16(format.code))) return false;
  return true;
}

bool readable_format(const FormatChunk& f) {
  const bool pcm = f.code == kFormatPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  const bool ieee = f.code == kFormatFloat && f.bits == 32;
  return (pcm || ieee) && f.channels >= 1 && is_audio_rate(f.sampleRate);
}

}  // namespace

std::optional<WaveLayout> probe_wave(ByteSource& source) {
  const std::uint64_t fileSize = source.size();
  unsigned char riff[12];
  if (!source.read_exactly(0, riff, 12)) return std::nullopt;
  const bool rf64 = std::memcmp(riff, "RF64", 4) == 0;
  if (std::memcmp(riff + 8, "WAVE", 4) != 0 || !(rf64 || std::memcmp(riff, "RIFF", 4) == 0) || fileSize < 20)
    return std::nullopt;

  FormatChunk format;
  bool formatKnown = false;
  std::optional<std::uint64_t> ds64DataSize;
  std::optional<std::uint64_t> dataStart;
  std::uint32_t dataChunkSize = 0;
  for (std::uint64_t header = 12; header + 8 <= fileSize;) {
    unsigned char h[8];
    if (!source.read_exactly(header, h, 8)) break;
    std::uint32_t size = 0;
    ByteCursor(h + 4, 4).le32(size);
    if (std::memcmp(h, "ds64", 4) == 0) {
      // ds64: RF64 sizes; the data size is the 64-bit value at offset 8.
      unsigned char d[16];
      std::uint64_t dataSize = 0;
      if (source.read_exactly(header + 8, d, 16) && ByteCursor(d + 8, 8).le64(dataSize))
        ds64DataSize = dataSize;
    } else if (std::memcmp(h, "fmt ", 4) == 0) {
      if (!read_format_chunk(source, header + 8, size, format)) break;
      formatKnown = true;
    } else if (std::memcmp(h, "data", 4) == 0) {
      dataStart = header + 8;
      dataChunkSize = size;
      break;
    }
    // Chunks are padded to an even length.
    header += 8 + std::uint64_t{size} + (size & 1u);
  }
  if (!dataStart || !formatKnown || !readable_format(format)) return std::nullopt;

  WaveLayout layout;
  layout.dataStart = *dataStart;
  const std::uint64_t remaining = fileSize - *dataStart;
  if (!rf64) {
    layout.dataLength = std::min<std::uint64_t>(dataChunkSize, remaining);
  } else if (dataChunkSize != 0xFFFFFFFFu && dataChunkSize <= remaining) {
    layout.dataLength = dataChunkSize;
  } else {
    // 0xFFFFFFFF means "see ds64"; without one the data runs to the end.
    layout.dataLength = std::min(ds64DataSize.value_or(remaining), remaining);
  }
  layout.format.sampleRate = format.sampleRate;
  layout.format.channels = static_cast<std::int32_t>(format.channels);
  layout.format.bitsPerSample = static_cast<std::int32_t>(format.bits);
  layout.format.isFloat = format.code == kFormatFloat;
  return layout;
}

bool read_wave_clip(ByteSource& source, ClipAudio& clip) {
  const std::optional<WaveLayout> layout = probe_wave(source);
  if (!layout) return false;
  const PcmFormat& format = layout->format;
  clip.media.audioChannels = format.channels;
  clip.media.audioRate = format.sampleRate;
  const std::uint64_t frameBytes =
      static_cast<std::uint64_t>(format.channels) * static_cast<std::uint64_t>(format.bitsPerSample) / 8;
  std::uint64_t remaining = layout->dataLength;
  clip.duration = static_cast<double>(remaining / frameBytes) / format.sampleRate;

  Decimator decimator(format.sampleRate);
  decimator.expect_samples(remaining / frameBytes);
  // Buffers no larger than the data either: a short file does not pay for
  // megabytes of buffer on every read.
  const std::uint64_t framesPerRead = std::clamp<std::uint64_t>(
      std::min(kMaxReadBytes / frameBytes, remaining / frameBytes), 1, kFramesPerRead);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(framesPerRead * frameBytes));
  std::vector<float> mono(static_cast<std::size_t>(framesPerRead));
  std::uint64_t at = layout->dataStart;
  while (remaining >= frameBytes) {
    const std::uint64_t request = std::min<std::uint64_t>(bytes.size(), remaining) / frameBytes * frameBytes;
    const std::size_t frames =
        source.read_at(at, bytes.data(), static_cast<std::size_t>(request)) / frameBytes;
    if (frames == 0) break;
    pcm_to_mono(bytes.data(), frames, format, mono.data());
    decimator.push(mono.data(), frames);
    remaining -= frames * frameBytes;
    at += frames * frameBytes;
  }
  clip.signal = resample_to_analysis_rate(decimator.finish(), decimator.output_rate());
  return true;
}

}  // namespace velmo
