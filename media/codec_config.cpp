#include "media/codec_config.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace velmo {

namespace {

// Big-endian bits of a byte range, most significant first. A read past the
// end fails and leaves the position as it was.
class BitCursor {
 public:
  explicit BitCursor(ByteCursor bytes)
      : data_(bytes.here()), bits_(std::min(bytes.remaining(), SIZE_MAX / 8) * 8) {}

  bool read(int count, std::uint32_t& out) {
    if (static_cast<std::size_t>(count) > bits_ - pos_) return false;
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++pos_) value = (value << 1) | ((data_[pos_ / 8] >> (7 - pos_ % 8)) & 1u);
    out = value;
    return true;
  }
  bool skip(std::size_t count) {
    if (count > bits_ - pos_) return false;
    pos_ += count;
    return true;
  }
  void align() { pos_ = std::min(bits_, (pos_ + 7) / 8 * 8); }
  std::size_t left() const { return bits_ - pos_; }

 private:
  const unsigned char* data_;
  std::size_t bits_;
  std::size_t pos_ = 0;
};

// --- AAC: AudioSpecificConfig -------------------------------------------

constexpr std::array<std::uint32_t, 13> kAacRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                     22050, 16000, 12000, 11025, 8000,  7350};

bool read_object_type(BitCursor& bits, std::uint32_t& type) {
  if (!bits.read(5, type)) return false;
  if (type != 31) return true;
  std::uint32_t escaped = 0;
  if (!bits.read(6, escaped)) return false;
  type = 32 + escaped;
  return true;
}

// A sampling frequency index, or the 24-bit rate that index 15 announces;
// the reserved indexes give 0.
bool read_sampling_rate(BitCursor& bits, std::uint32_t& rate) {
  std::uint32_t index = 0;
  if (!bits.read(4, index)) return false;
  if (index == 15) return bits.read(24, rate);
  rate = index < kAacRates.size() ? kAacRates[index] : 0;
  return true;
}

// Object types whose configuration is a GASpecificConfig: AAC and its
// error-resilient and scalable relatives.
bool is_general_audio(std::uint32_t type) {
  return (type >= 1 && type <= 4) || type == 6 || type == 7 || type == 17 || (type >= 19 && type <= 23);
}

bool is_error_resilient(std::uint32_t type) { return type == 17 || (type >= 19 && type <= 27) || type == 39; }

// Channels of channelConfiguration 1 to 14; 0 (a program config element
// instead) and the reserved values give nothing.
std::optional<std::int32_t> configured_channels(std::uint32_t configuration) {
  constexpr std::array<std::int8_t, 16> kChannels = {0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 24, 8, 0};
  if (configuration >= kChannels.size() || kChannels[configuration] == 0) return std::nullopt;
  return kChannels[configuration];
}

// program_config_element: the channels of its front, side and back elements
// (a channel pair element carries 2) and its LFE elements. complete tells
// whether the element was read to its end, so that what follows it in the
// configuration can be read too.
std::optional<std::int32_t> read_program_config(BitCursor& bits, bool& complete) {
  complete = false;
  std::uint32_t front = 0, side = 0, back = 0, lfe = 0, data = 0, coupling = 0, present = 0;
  // element instance tag, object type, sampling frequency index
  if (!bits.skip(4 + 2 + 4) || !bits.read(4, front) || !bits.read(4, side) || !bits.read(4, back) ||
      !bits.read(2, lfe) || !bits.read(3, data) || !bits.read(4, coupling))
    return std::nullopt;
  // mono mixdown, stereo mixdown and matrix mixdown, each when present
  constexpr std::size_t kMixdownBits[] = {4, 4, 3};
  for (std::size_t fieldBits : kMixdownBits)
    if (!bits.read(1, present) || (present != 0 && !bits.skip(fieldBits))) return std::nullopt;
  std::int32_t channels = static_cast<std::int32_t>(lfe);
  for (std::uint32_t i = 0; i < front + side + back; ++i) {
    std::uint32_t pair = 0;
    if (!bits.read(1, pair) || !bits.skip(4)) return std::nullopt;
    channels += pair != 0 ? 2 : 1;
  }
  if (channels == 0) return std::nullopt;
  std::uint32_t commentBytes = 0;
  // LFE, data and coupling element tags; then a byte-aligned comment
  if (bits.skip(4 * lfe + 4 * data + 5 * coupling)) {
    bits.align();
    complete = bits.read(8, commentBytes) && bits.skip(8 * static_cast<std::size_t>(commentBytes));
  }
  return channels;
}

// GASpecificConfig: the channels, from the program config element when the
// channel configuration is 0. complete as above.
std::optional<std::int32_t> read_general_audio(BitCursor& bits, std::uint32_t type,
                                               std::uint32_t configuration, bool& complete) {
  complete = false;
  std::uint32_t dependsOnCore = 0, extension = 0;
  // frame length flag, core coder (with its 14-bit delay), extension flag
  if (!bits.skip(1) || !bits.read(1, dependsOnCore) || (dependsOnCore != 0 && !bits.skip(14)) ||
      !bits.read(1, extension))
    return std::nullopt;
  std::optional<std::int32_t> channels = configured_channels(configuration);
  bool elementComplete = true;
  if (configuration == 0) channels = read_program_config(bits, elementComplete);
  if (!channels || !elementComplete) return channels;
  if ((type == 6 || type == 20) && !bits.skip(3)) return channels;  // layer number
  if (extension != 0) {
    if (type == 22 && !bits.skip(5 + 11)) return channels;  // sub frames, layer length
    if ((type == 17 || type == 19 || type == 20 || type == 23) && !bits.skip(3)) return channels;
    if (!bits.skip(1)) return channels;  // extension flag 3
  }
  complete = true;
  return channels;
}

// --- descriptors of esds ------------------------------------------------

constexpr std::uint32_t kEsDescriptor = 0x03;
constexpr std::uint32_t kDecoderConfigDescriptor = 0x04;
constexpr std::uint32_t kDecoderSpecificInfo = 0x05;

// One descriptor: a tag, a length of up to four 7-bit groups (the high bit
// says another follows), and that many bytes.
bool read_descriptor(ByteCursor& bytes, std::uint32_t& tag, ByteCursor& body) {
  if (!bytes.u8(tag)) return false;
  std::size_t length = 0;
  for (int i = 0;; ++i) {
    std::uint32_t group = 0;
    if (i == 4 || !bytes.u8(group)) return false;
    length = (length << 7) | (group & 0x7Fu);
    if ((group & 0x80u) == 0) break;
  }
  return bytes.sub(length, body);
}

bool find_descriptor(ByteCursor bytes, std::uint32_t wanted, ByteCursor& body) {
  std::uint32_t tag = 0;
  while (read_descriptor(bytes, tag, body))
    if (tag == wanted) return true;
  return false;
}

// --- the sample entry -----------------------------------------------------

bool has_format(const Bytes& stsd, const char* format) {
  return stsd.size() >= 16 && std::memcmp(stsd.data() + 12, format, 4) == 0;
}

std::optional<CodedAudio> parse_config_box(const char* type, ByteCursor content) {
  if (std::memcmp(type, "esds", 4) == 0) return parse_esds(content);
  if (std::memcmp(type, "dac3", 4) == 0) return parse_dac3(content);
  if (std::memcmp(type, "dec3", 4) == 0) return parse_dec3(content);
  if (std::memcmp(type, "dOps", 4) == 0) return parse_dops(content);
  if (std::memcmp(type, "alac", 4) == 0) return parse_alac(content);
  if (std::memcmp(type, "dfLa", 4) == 0) return parse_dfla(content);
  return std::nullopt;
}

bool is_config_box(const char* type) {
  for (const char* known : {"esds", "dac3", "dec3", "dOps", "alac", "dfLa"})
    if (std::memcmp(type, known, 4) == 0) return true;
  return false;
}

// The first configuration box among the boxes in bytes, looking one level
// into a QuickTime "wave" box. A box whose size does not fit ends the walk;
// size 0 runs to the end.
std::optional<CodedAudio> find_config(ByteCursor bytes, bool insideWave) {
  while (bytes.remaining() >= 8) {
    std::uint64_t size = 0;
    char type[4];
    if (!bytes.be32(size)) return std::nullopt;
    std::memcpy(type, bytes.here(), 4);
    bytes.skip(4);
    if (size == 0) size = bytes.remaining() + 8;
    ByteCursor content(nullptr, 0);
    if (size < 8 || !bytes.sub(static_cast<std::size_t>(size - 8), content)) return std::nullopt;
    if (is_config_box(type)) return parse_config_box(type, content);
    if (!insideWave && std::memcmp(type, "wave", 4) == 0) {
      if (std::optional<CodedAudio> coded = find_config(content, true)) return coded;
    }
  }
  return std::nullopt;
}

// stsd: the first sample entry's child boxes follow the sound description,
// 28 bytes after the entry's 8-byte header in version 0, 16 more in
// version 1 and 36 more in version 2.
std::optional<CodedAudio> parse_sound_entry_config(const Bytes& stsd) {
  ByteCursor content(stsd.data(), stsd.size());
  std::size_t entrySize = 0;
  std::uint32_t version = 0;
  ByteCursor entry(nullptr, 0);
  // version and flags, entry count, then the entry: size, format, 6 reserved
  // bytes, data reference index, sound description version, ...
  if (!content.skip(8) || !content.be32(entrySize) || !content.seek(8)) return std::nullopt;
  // An entry read only in part is walked as far as it was read.
  if (!content.sub(std::min(entrySize, content.remaining()), entry)) return std::nullopt;
  if (!entry.seek(16) || !entry.be16(version) || version > 2) return std::nullopt;
  const std::size_t childrenAt = 36 + (version == 1 ? 16 : version == 2 ? 36 : 0);
  if (!entry.seek(childrenAt)) return std::nullopt;
  return find_config(entry, false);
}

// Sample formats whose entry describes the samples themselves: integer and
// float PCM and the companded telephone codings.
bool is_uncompressed(const Bytes& stsd) {
  for (const char* format : {"twos", "sowt", "lpcm", "raw ", "NONE", "in24", "in32", "fl32", "fl64", "ulaw",
                             "alaw", "ipcm", "fpcm"})
    if (has_format(stsd, format)) return true;
  return false;
}

}  // namespace

// AudioSpecificConfig: object type, sampling rate and channel configuration,
// SBR and parametric stereo as explicitly signalled (object types 5 and 29,
// or the backward-compatible sync extensions 0x2B7 and 0x548 after the
// general audio config).
std::optional<CodedAudio> parse_audio_specific_config(ByteCursor config) {
  BitCursor bits(config);
  std::uint32_t type = 0, rate = 0, configuration = 0, extensionRate = 0;
  if (!read_object_type(bits, type) || !read_sampling_rate(bits, rate) || !bits.read(4, configuration))
    return std::nullopt;
  int sbr = -1;  // -1: not signalled, so the stream may still carry it
  bool parametricStereo = false;
  if (type == 5 || type == 29) {
    sbr = 1;
    parametricStereo = type == 29;
    if (!read_sampling_rate(bits, extensionRate) || !read_object_type(bits, type)) return std::nullopt;
    if (type == 22 && !bits.skip(4)) return std::nullopt;  // extension channel configuration
  }
  if (!is_general_audio(type)) return std::nullopt;
  bool complete = false;
  const std::optional<std::int32_t> channels = read_general_audio(bits, type, configuration, complete);
  if (!channels) return std::nullopt;

  std::uint32_t errorProtection = 0;
  if (complete && is_error_resilient(type)) complete = bits.read(2, errorProtection) && errorProtection < 2;
  std::uint32_t sync = 0, extensionType = 0, present = 0;
  if (complete && sbr == -1 && bits.left() >= 16 && bits.read(11, sync) && sync == 0x2B7 &&
      read_object_type(bits, extensionType) && extensionType == 5 && bits.read(1, present)) {
    sbr = present != 0 ? 1 : 0;
    if (sbr == 1 && read_sampling_rate(bits, extensionRate) && bits.left() >= 12 && bits.read(11, sync) &&
        sync == 0x548 && bits.read(1, present))
      parametricStereo = present != 0;
  }

  CodedAudio coded;
  // Parametric stereo turns one coded channel into two.
  coded.channels = parametricStereo && *channels == 1 ? 2 : *channels;
  coded.sampleRate = sbr == 1 ? extensionRate : rate;
  coded.rateMayDouble = sbr == -1 && type == 2 && rate > 0 && rate <= 24000;
  return coded;
}

// esds: a full box holding an ES descriptor (or, from some writers, the
// decoder config descriptor alone); its decoder specific info is an
// AudioSpecificConfig for MPEG-4 audio and the MPEG-2 AAC profiles.
std::optional<CodedAudio> parse_esds(ByteCursor content) {
  std::uint32_t tag = 0, flags = 0, urlLength = 0, objectType = 0;
  ByteCursor descriptor(nullptr, 0), decoderConfig(nullptr, 0), specific(nullptr, 0);
  if (!content.skip(4) || !read_descriptor(content, tag, descriptor)) return std::nullopt;
  if (tag == kEsDescriptor) {
    // ES id, then flags for a dependency id, a URL and an OCR stream id
    if (!descriptor.skip(2) || !descriptor.u8(flags)) return std::nullopt;
    if ((flags & 0x80u) != 0 && !descriptor.skip(2)) return std::nullopt;
    if ((flags & 0x40u) != 0 && (!descriptor.u8(urlLength) || !descriptor.skip(urlLength)))
      return std::nullopt;
    if ((flags & 0x20u) != 0 && !descriptor.skip(2)) return std::nullopt;
    if (!find_descriptor(descriptor, kDecoderConfigDescriptor, decoderConfig)) return std::nullopt;
  } else if (tag == kDecoderConfigDescriptor) {
    decoderConfig = descriptor;
  } else {
    return std::nullopt;
  }
  // object type, then stream type, buffer size and bit rates
  if (!decoderConfig.u8(objectType) || !decoderConfig.skip(12)) return std::nullopt;
  const bool aac = objectType == 0x40 || (objectType >= 0x66 && objectType <= 0x68);
  if (!aac || !find_descriptor(decoderConfig, kDecoderSpecificInfo, specific)) return std::nullopt;
  return parse_audio_specific_config(specific);
}

// dac3: 2-bit sample rate code, bsid (5 bits), bsmod, audio coding mode
// (3 bits), LFE on (1 bit), bit rate code. A bsid of 9 or 10 marks a
// stream at a half or a quarter of the coded rate.
std::optional<CodedAudio> parse_dac3(ByteCursor content) {
  constexpr std::array<std::int32_t, 8> kModeChannels = {2, 1, 2, 3, 3,
                                                         4, 4, 5};  // 1+1, 1/0, 2/0, 3/0, 2/1, 3/1, 2/2, 3/2
  constexpr std::array<double, 4> kRates = {48000, 44100, 32000, 0};
  std::uint32_t fields = 0;
  if (!content.be24(fields)) return std::nullopt;
  const std::uint32_t bsid = (fields >> 17) & 31u;
  CodedAudio coded;
  coded.channels = kModeChannels[(fields >> 11) & 7u] + static_cast<std::int32_t>((fields >> 10) & 1u);
  coded.sampleRate = kRates[fields >> 22] / (bsid == 9 ? 2 : bsid == 10 ? 4 : 1);
  return coded;
}

// dec3: 13-bit data rate and the count of independent substreams less one,
// then per independent substream: sample rate code, bsid, reserved, asvc,
// bsmod, audio coding mode, LFE on, reserved, the count of its dependent
// substreams and, when there are any, the 9-bit map of the channels they
// add (most significant bit first: Lc/Rc, Lrs/Rrs, Cs, Ts, Lsd/Rsd, Lw/Rw,
// Lvh/Rvh, Cvh, LFE2). The decoder delivers the first independent
// substream with its dependent ones.
std::optional<CodedAudio> parse_dec3(ByteCursor content) {
  constexpr std::array<std::int32_t, 8> kModeChannels = {2, 1, 2, 3, 3, 4, 4, 5};
  constexpr std::array<double, 4> kRates = {48000, 44100, 32000, 0};
  constexpr std::uint32_t kPairs = 0x100 | 0x080 | 0x010 | 0x008 | 0x004;
  BitCursor bits(content);
  std::uint32_t rateCode = 0, mode = 0, lfe = 0, dependents = 0, locations = 0;
  if (!bits.skip(13 + 3) || !bits.read(2, rateCode) || !bits.skip(5 + 1 + 1 + 3) || !bits.read(3, mode) ||
      !bits.read(1, lfe) || !bits.skip(3) || !bits.read(4, dependents))
    return std::nullopt;
  if (dependents > 0 && !bits.read(9, locations)) return std::nullopt;
  CodedAudio coded;
  coded.channels = kModeChannels[mode] + static_cast<std::int32_t>(lfe) + std::popcount(locations) +
                   std::popcount(locations & kPairs);
  coded.sampleRate = kRates[rateCode];
  return coded;
}

// dOps: version 0, output channel count, pre-skip, input sample rate, ...
// Opus decodes at 48 kHz whatever rate the input had.
std::optional<CodedAudio> parse_dops(ByteCursor content) {
  std::uint32_t version = 0, channels = 0;
  if (!content.u8(version) || version != 0 || !content.u8(channels) || channels == 0) return std::nullopt;
  return CodedAudio{static_cast<std::int32_t>(channels), 48000.0, false};
}

// alac: a full box holding the ALAC specific config: frame length (32),
// compatible version, bit depth, three tuning bytes, channels (8), max run
// (16), max frame bytes (32), average bit rate (32), sample rate (32).
std::optional<CodedAudio> parse_alac(ByteCursor content) {
  std::uint32_t channels = 0, rate = 0;
  if (!content.skip(4 + 9) || !content.u8(channels) || !content.skip(10) || !content.be32(rate))
    return std::nullopt;
  if (channels == 0 || rate == 0) return std::nullopt;
  return CodedAudio{static_cast<std::int32_t>(channels), static_cast<double>(rate), false};
}

// dfLa: a full box holding FLAC metadata blocks, STREAMINFO first: block
// and frame size bounds (10 bytes), then 20 bits of sample rate and 3 bits
// of channels less one.
std::optional<CodedAudio> parse_dfla(ByteCursor content) {
  std::uint32_t version = 0, header = 0, length = 0, fields = 0;
  if (!content.u8(version) || version != 0 || !content.skip(3) || !content.u8(header) ||
      (header & 0x7Fu) != 0 || !content.be24(length) || length < 34 || !content.skip(10) ||
      !content.be32(fields))
    return std::nullopt;
  const std::uint32_t rate = fields >> 12;
  if (rate == 0) return std::nullopt;
  return CodedAudio{static_cast<std::int32_t>(((fields >> 9) & 7u) + 1), static_cast<double>(rate), false};
}

SoundTrackFacts sound_track_facts(const Bytes& stsd, const SoundDescription& entry) {
  SoundTrackFacts facts{entry.channels, entry.sampleRate, false};
  if (is_uncompressed(stsd)) return facts;
  const std::optional<CodedAudio> coded = parse_sound_entry_config(stsd);
  if (!coded) {
    facts.decoderDecides = true;
    return facts;
  }
  facts.channels = coded->channels;
  // With implicit SBR a writer that knew of it states the doubled rate.
  const bool doubledBySbr = coded->rateMayDouble && entry.sampleRate == 2.0 * coded->sampleRate;
  if (coded->sampleRate > 0.0 && !doubledBySbr) facts.sampleRate = coded->sampleRate;
  return facts;
}

}  // namespace velmo
