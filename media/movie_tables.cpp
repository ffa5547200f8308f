#include "media/movie_tables.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include "media/audio_rate.h"
#include "media/byte_cursor.h"

namespace velmo {

namespace {

std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

bool usable_pcm(const PcmFormat& f) {
  const bool bits = f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32;
  return f.channels >= 1 && bits && (!f.isFloat || f.bitsPerSample == 32) && is_audio_rate(f.sampleRate);
}

}  // namespace

// stsd: sample description, first entry. Version 0/1 sound entries hold
// channels at 32, bits at 34 and a 16.16 rate at 40; a version 2 entry holds
// a double rate at 48, 32-bit channels at 56, bits at 64 and flags at 68.
SoundDescription parse_sound_description(const Bytes& stsd) {
  SoundDescription sound;
  if (stsd.size() < 44) return sound;
  const unsigned char* d = stsd.data();
  char format[4];
  std::memcpy(format, d + 12, 4);
  // A 16-bit or 32-bit field at an offset the size check above (or the one
  // of version 2) guarantees.
  auto be16_at = [&](std::size_t at) {
    std::uint32_t v = 0;
    ByteCursor c(d, stsd.size());
    c.seek(at) && c.be16(v);
    return v;
  };
  auto be32_at = [&](std::size_t at) {
    std::uint32_t v = 0;
    ByteCursor c(d, stsd.size());
    c.seek(at) && c.be32(v);
    return v;
  };
  sound.channels = static_cast<std::int32_t>(be16_at(32));
  std::int32_t bits = static_cast<std::int32_t>(be16_at(34));
  sound.sampleRate = static_cast<double>(be16_at(40));
  const std::uint32_t version = be16_at(24);

  PcmFormat pcm;
  if (std::memcmp(format, "twos", 4) == 0 || std::memcmp(format, "sowt", 4) == 0) {
    pcm.bigEndian = format[0] == 't';
  } else if (std::memcmp(format, "lpcm", 4) == 0 && version == 2 && stsd.size() >= 80) {
    const std::uint64_t rateBits = (std::uint64_t{be32_at(48)} << 32) | be32_at(52);
    std::memcpy(&sound.sampleRate, &rateBits, sizeof sound.sampleRate);
    sound.channels = static_cast<std::int32_t>(be32_at(56));
    bits = static_cast<std::int32_t>(be32_at(64));
    const std::uint32_t flags = be32_at(68);
    pcm.isFloat = (flags & 1u) != 0;
    pcm.bigEndian = (flags & 2u) != 0;
  } else {
    return sound;
  }
  pcm.sampleRate = sound.sampleRate;
  pcm.channels = sound.channels;
  pcm.bitsPerSample = bits;
  sound.isPcm = usable_pcm(pcm);
  sound.format = pcm;
  return sound;
}

// stts: decoding time to sample; only the sample counts are used.
std::optional<std::uint64_t> parse_sample_count(const Bytes& stts) {
  ByteCursor c(stts.data(), stts.size());
  std::uint64_t stated = 0;
  if (!c.skip(4) || !c.be32(stated)) return std::nullopt;
  std::uint64_t total = 0;
  // Entries of sample count and sample delta, as many as lie whole inside.
  for (std::uint64_t i = 0, count = 0; i < stated && c.be32(count) && c.skip(4); ++i) total += count;
  return total;
}

// stco / co64: chunk offsets, 32 or 64 bits each.
std::optional<std::vector<std::uint64_t>> parse_chunk_offsets(const Bytes& content, int offsetBytes) {
  ByteCursor c(content.data(), content.size());
  std::uint64_t count = 0;
  if (!c.skip(4) || !c.be32(count) || count > c.remaining() / static_cast<std::uint64_t>(offsetBytes))
    return std::nullopt;
  std::vector<std::uint64_t> offsets(count);
  for (std::uint64_t& offset : offsets) offsetBytes == 8 ? c.be64(offset) : c.be32(offset);
  return offsets;
}

// stsc: sample to chunk. Entry i covers chunks first(i) .. first(i+1) - 1
// (1-based, a stated 0 read as 1); later entries win where ranges overlap.
// Entries are applied last to first, each only to chunks no later entry
// took, with a skip list of the next untaken chunk: a damaged table of
// overlapping ranges costs linear time, not entries x chunks.
std::optional<std::vector<std::uint32_t>> parse_samples_per_chunk(const Bytes& stsc, std::size_t chunkCount) {
  ByteCursor table(stsc.data(), stsc.size());
  std::uint64_t entries = 0;
  if (!table.skip(4) || !table.be32(entries) || entries == 0 || entries > table.remaining() / 12)
    return std::nullopt;
  // Entry i: first chunk, samples per chunk, sample description index.
  auto field = [&](std::uint64_t i, std::size_t at) {
    std::uint32_t v = 0;
    ByteCursor c(stsc.data(), stsc.size());
    c.seek(static_cast<std::size_t>(8 + 12 * i + at)) && c.be32(v);
    return v;
  };
  auto first_chunk = [&](std::uint64_t i) -> std::uint64_t {
    const std::uint64_t first = field(i, 0);
    return first == 0 ? 1 : first;
  };
  std::vector<std::uint32_t> samples(chunkCount, 0);
  // nextFree[c]: the first untaken chunk at or after c (0-based; chunkCount = none).
  std::vector<std::size_t> nextFree(chunkCount + 1);
  std::iota(nextFree.begin(), nextFree.end(), std::size_t{0});
  auto find_free = [&](std::size_t c) {
    std::size_t root = c;
    while (nextFree[root] != root) root = nextFree[root];
    while (nextFree[c] != root) c = std::exchange(nextFree[c], root);
    return root;
  };
  for (std::uint64_t i = entries; i-- > 0;) {
    const std::uint64_t first = first_chunk(i);
    const std::uint64_t last =
        i + 1 < entries ? std::min<std::uint64_t>(first_chunk(i + 1) - 1, chunkCount) : chunkCount;
    if (first > last) continue;
    const std::uint32_t perChunk = field(i, 4);
    for (std::size_t c = find_free(static_cast<std::size_t>(first - 1)); c < last; c = find_free(c)) {
      samples[c] = perChunk;
      nextFree[c] = c + 1;
    }
  }
  return samples;
}

// stsz: sample sizes. A fixed size below one frame (QuickTime's size 1 for
// uncompressed sound) means one frame per sample.
std::optional<std::vector<std::uint64_t>> parse_chunk_bytes(const Bytes& stsz,
                                                            const std::vector<std::uint32_t>& samplesPerChunk,
                                                            std::uint64_t frameBytes) {
  ByteCursor sizes(stsz.data(), stsz.size());
  std::uint64_t sampleSize = 0, sampleCount = 0;
  if (!sizes.skip(4) || !sizes.be32(sampleSize) || !sizes.be32(sampleCount)) return std::nullopt;
  std::vector<std::uint64_t> bytes(samplesPerChunk.size(), 0);
  if (sampleSize != 0) {
    const std::uint64_t perSample = std::max(sampleSize, frameBytes);
    for (std::size_t c = 0; c < bytes.size(); ++c)
      bytes[c] = saturating_multiply(samplesPerChunk[c], perSample);
    return bytes;
  }
  if (sampleCount > sizes.remaining() / 4) return std::nullopt;
  std::uint64_t index = 0;
  for (std::size_t c = 0; c < bytes.size() && index < sampleCount; ++c) {
    const std::uint64_t take = std::min<std::uint64_t>(samplesPerChunk[c], sampleCount - index);
    std::uint64_t sum = 0;
    for (std::uint64_t s = 0, size = 0; s < take && sizes.be32(size); ++s) sum = saturating_add(sum, size);
    bytes[c] = sum;
    index += take;
  }
  return bytes;
}

}  // namespace velmo
