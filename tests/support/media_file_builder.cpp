/*
 * Builds WAVE and movie files byte by byte in memory and puts them on disk for a test. RIFF
 * numbers go through put_le and movie numbers through put_be. Chunk and box functions wrap a
 * finished payload, so a file is built from the inside out and sizes come from bytes that already
 * exist. Arguments are not checked against each other, which lets a test state contradictory
 * headers. TempFiles and UnwrittenFifo tie what is on disk to the lifetime of an object in the
 * test.
 */
#include "support/media_file_builder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace velmo::test {

// Lowest byte first: 0x1234 in 2 bytes gives 34 12. Bits above the width are dropped silently, and
// bytes must not exceed 8, the width of value.
void put_le(Bytes& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Highest byte first: 0x1234 in 2 bytes gives 12 34, with the same silent cut to the width.
void put_be(Bytes& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes zeros(std::size_t count) { return Bytes(count, 0); }

// Copies exactly four characters and no terminator, so a short id needs its spaces, as in "fmt ".
static void put_id(Bytes& out, const char* id) { out.insert(out.end(), id, id + 4); }

// The size field leaves out the pad byte: 3 data bytes state size 3 and take 12 bytes in all.
// statedSize changes only that field; data and padding still follow the real length.
Bytes wave_chunk(const char* id, const Bytes& data, std::optional<std::uint32_t> statedSize) {
  Bytes out;
  put_id(out, id);
  put_le(out, statedSize.value_or(static_cast<std::uint32_t>(data.size())), 4);
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2 == 1) out.push_back(0);
  return out;
}

Bytes fmt_data(std::uint16_t code, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  Bytes out;
  put_le(out, code, 2);
  put_le(out, channels, 2);
  put_le(out, rate, 4);
  // Widened to 64 bits before multiplying, so a huge rate cannot wrap midway; 48000 Hz, 2
  // channels, 16 bits give 192000.
  put_le(out, std::uint64_t{rate} * channels * bits / 8, 4);  // byte rate
  put_le(out, channels * bits / 8, 2);                        // block align
  put_le(out, bits, 2);
  return out;
}

Bytes extensible_fmt_data(std::uint16_t subformat, std::uint16_t channels, std::uint32_t rate,
                          std::uint16_t bits) {
  // 0xFFFE marks the extensible form; the real sample format moves into the subformat below.
  Bytes out = fmt_data(0xFFFE, channels, rate, bits);
  // Counts the bytes after this field: 2 valid bits, 4 mask, 16 subformat. With the 16 basic bytes
  // and this field that makes 40.
  put_le(out, 22, 2);    // extension size
  put_le(out, bits, 2);  // valid bits
  put_le(out, 3, 4);     // channel mask
  // The code takes the first 2 of the 16 GUID bytes, and guidTail fills the other 14.
  put_le(out, subformat, 2);
  const unsigned char guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  out.insert(out.end(), guidTail, guidTail + 14);
  return out;
}

// Only the data size carries a value; the other fields stay zero. The payload is 28 bytes and
// still needs wave_chunk around it.
Bytes ds64_data(std::uint64_t dataSize) {
  Bytes out;
  put_le(out, 0, 8);  // RIFF size
  put_le(out, dataSize, 8);
  put_le(out, 0, 8);  // sample count
  put_le(out, 0, 4);  // table length
  return out;
}

Bytes wave_file(const char* magic, std::initializer_list<Bytes> chunks) {
  Bytes body = join(chunks);
  Bytes out;
  put_id(out, magic);
  // RF64 puts all ones here to point at the ds64 chunk, which the caller must pass among chunks.
  // Otherwise the size covers "WAVE" and the chunks, not the first 8 bytes.
  put_le(out, std::strcmp(magic, "RF64") == 0 ? 0xFFFFFFFFu : body.size() + 4, 4);
  put_id(out, "WAVE");
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The size includes its own 8-byte header, so an empty payload states 8.
Bytes box(const char* type, const Bytes& payload) {
  Bytes out;
  put_be(out, payload.size() + 8, 4);
  put_id(out, type);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// A 32-bit size of 1 says that the real size follows the type as 64 bits, which makes the header
// 16 bytes.
Bytes box64(const char* type, const Bytes& payload) {
  Bytes out;
  put_be(out, 1, 4);
  put_id(out, type);
  put_be(out, payload.size() + 16, 8);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Size 0 means the box runs to the end of the file, so anything joined after it counts as its
// content.
Bytes box0(const char* type, const Bytes& payload) {
  Bytes out;
  put_be(out, 0, 4);
  put_id(out, type);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The version sits in the top byte and the 24 flag bits stay zero: version 1 gives 01 00 00 00.
static Bytes version_flags(int version) {
  Bytes out;
  put_be(out, static_cast<std::uint32_t>(version) << 24, 4);
  return out;
}

Bytes mvhd(int version, std::uint64_t creation, std::uint32_t timeScale, std::uint64_t duration) {
  Bytes p = version_flags(version);
  // Version 1 widens the times and the duration, but not the time scale. Any other version gets
  // the 4-byte layout, which keeps only the low 32 bits.
  const int wide = version == 1 ? 8 : 4;
  put_be(p, creation, wide);
  put_be(p, creation, wide);  // modification
  put_be(p, timeScale, 4);
  put_be(p, duration, wide);
  p.resize(p.size() + 80, 0);  // rate, volume, matrix, next track id
  return box("mvhd", p);
}

Bytes tkhd(int version, std::uint16_t width, std::uint16_t height, std::uint32_t matrixB, std::size_t keep) {
  Bytes p = version_flags(version);
  const int wide = version == 1 ? 8 : 4;
  put_be(p, 0, wide);  // creation
  put_be(p, 0, wide);  // modification
  put_be(p, 1, 4);     // track id
  put_be(p, 0, 4);
  put_be(p, 0, wide);          // duration
  p.resize(p.size() + 16, 0);  // reserved, layer, group, volume
  // matrixB 0 puts 1.0 (0x10000 in 16.16 fixed point) in the first entry. Any other value clears
  // that entry and becomes the second, so 0x10000 reads as a quarter turn.
  const std::uint32_t matrix[9] = {matrixB == 0 ? 0x10000u : 0u, matrixB, 0, 0, 0, 0, 0, 0, 0x40000000};
  for (std::uint32_t m : matrix) put_be(p, m, 4);
  // 16.16 fixed point: 1920 becomes 0x07800000. The cast keeps the shift unsigned for widths of
  // 32768 and more.
  put_be(p, std::uint32_t{width} << 16, 4);
  put_be(p, std::uint32_t{height} << 16, 4);
  // Counts from the version field, not the box header: in version 0, 20 ends just ahead of the
  // duration. The box size is taken after the cut, so it matches the shortened content.
  if (keep != 0) p.resize(keep);
  return box("tkhd", p);
}

Bytes mdhd(int version, std::uint32_t timeScale, std::uint64_t duration) {
  Bytes p = version_flags(version);
  const int wide = version == 1 ? 8 : 4;
  put_be(p, 0, wide);
  put_be(p, 0, wide);
  put_be(p, timeScale, 4);
  put_be(p, duration, wide);
  put_be(p, 0, 4);  // language, quality
  return box("mdhd", p);
}

Bytes hdlr(const char* handler) {
  Bytes p = version_flags(0);
  put_be(p, 0, 4);
  put_id(p, handler);
  // 12 reserved bytes and an empty, terminated name.
  p.resize(p.size() + 13, 0);
  return box("hdlr", p);
}

// Each entry is a run: {100, 1024} stands for 100 samples of 1024 time units each.
Bytes stts(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> entries) {
  Bytes p = version_flags(0);
  put_be(p, entries.size(), 4);
  for (auto [count, delta] : entries) {
    put_be(p, count, 4);
    put_be(p, delta, 4);
  }
  return box("stts", p);
}

// The entry is itself a box, but starts here at its type; stsd_with puts the size in front. The
// rate is 16.16 fixed point, so it ends at 65535 Hz.
static Bytes sound_entry_v0(const char* format, std::uint16_t version, std::uint16_t channels,
                            std::uint16_t bits, std::uint16_t rate) {
  Bytes e;
  put_id(e, format);
  e.resize(e.size() + 6, 0);
  put_be(e, 1, 2);  // data reference index
  put_be(e, version, 2);
  put_be(e, 0, 2);  // revision
  put_be(e, 0, 4);  // vendor
  put_be(e, channels, 2);
  put_be(e, bits, 2);
  put_be(e, 0, 2);  // compression id
  put_be(e, 0, 2);  // packet size
  put_be(e, std::uint32_t{rate} << 16, 4);
  return e;
}

static Bytes stsd_with(const Bytes& entry) {
  Bytes p = version_flags(0);
  put_be(p, 1, 4);
  put_be(p, entry.size() + 4, 4);
  p.insert(p.end(), entry.begin(), entry.end());
  return box("stsd", p);
}

Bytes stsd_sound(const char* format, std::uint16_t channels, std::uint16_t bits, std::uint16_t rate,
                 const Bytes& children, std::uint16_t version) {
  Bytes e = sound_entry_v0(format, version, channels, bits, rate);
  if (version == 1) e.resize(e.size() + 16, 0);  // samples per packet, bytes per packet, frame and sample
  e.insert(e.end(), children.begin(), children.end());
  return stsd_with(e);
}

Bytes stsd_lpcm_v2(double rate, std::uint32_t channels, std::uint32_t bits, std::uint32_t flags) {
  // Version 2 keeps fixed values in the old channel and bit fields; the real ones follow further
  // down.
  Bytes e = sound_entry_v0("lpcm", 2, 3, 16, 1);
  e.resize(e.size() - 4);
  put_be(e, 0x00010000, 4);  // the v2 layout's fixed 16.16 field
  // The entry's length from its size field to the last field below: 36 bytes up to here and 36
  // from here on.
  put_be(e, 72, 4);          // size of struct
  std::uint64_t rateBits;
  // Copies the bit pattern, so the rate is written as a big-endian double and not converted to an
  // integer.
  std::memcpy(&rateBits, &rate, 8);
  put_be(e, rateBits, 8);
  put_be(e, channels, 4);
  put_be(e, 0x7F000000, 4);
  put_be(e, bits, 4);
  put_be(e, flags, 4);
  put_be(e, channels * bits / 8, 4);  // bytes per packet
  put_be(e, 1, 4);                    // frames per packet
  return stsd_with(e);
}

// Chunks count from 1 and an entry holds until the next one's first chunk: {1, 100}, {3, 50} gives
// chunks 1 and 2 100 samples each. The third field picks the single description stsd_with writes.
Bytes stsc(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> entries) {
  Bytes p = version_flags(0);
  put_be(p, entries.size(), 4);
  for (auto [first, samples] : entries) {
    put_be(p, first, 4);
    put_be(p, samples, 4);
    put_be(p, 1, 4);
  }
  return box("stsc", p);
}

// A non-zero sampleSize holds for every sample and needs no sizes; with 0, sizes lists them one by
// one.
Bytes stsz(std::uint32_t sampleSize, std::uint32_t sampleCount, const std::vector<std::uint32_t>& sizes) {
  Bytes p = version_flags(0);
  put_be(p, sampleSize, 4);
  put_be(p, sampleCount, 4);
  for (std::uint32_t s : sizes) put_be(p, s, 4);
  return box("stsz", p);
}

// Offsets count from the start of the file and keep 32 bits; larger ones need co64.
Bytes stco(const std::vector<std::uint64_t>& offsets) {
  Bytes p = version_flags(0);
  put_be(p, offsets.size(), 4);
  for (std::uint64_t o : offsets) put_be(p, o, 4);
  return box("stco", p);
}

Bytes co64(const std::vector<std::uint64_t>& offsets) {
  Bytes p = version_flags(0);
  put_be(p, offsets.size(), 4);
  for (std::uint64_t o : offsets) put_be(p, o, 8);
  return box("co64", p);
}

// An empty trackHeader or mediaHeader adds no bytes, so that box is simply absent.
Bytes track(const char* handler, const Bytes& stblContent, const Bytes& trackHeader,
            const Bytes& mediaHeader) {
  const Bytes minf = box("minf", box("stbl", stblContent));
  return box("trak", join({trackHeader, box("mdia", join({mediaHeader, hdlr(handler), minf}))}));
}

// With mdat ahead of moov, chunk offsets do not depend on the size of moov. samplesPerChunkUnit
// divides byte counts, so it acts as bytes per sample and must not be 0.
Bytes pcm_movie(const Bytes& stsdBox, const Bytes& pcm, const std::vector<std::size_t>& chunkSizes,
                std::uint32_t samplesPerChunkUnit, std::uint32_t stszSampleSize, const Bytes& movieHeader) {
  Bytes ftyp = box("ftyp", {'q', 't', ' ', ' ', 0, 0, 0, 0});
  // ftyp takes 16 bytes and the mdat header 8, so pcm starts at 24; chunks of 400 and 200 bytes
  // lie at 24 and 424.
  const std::uint64_t mdatData = ftyp.size() + 8;
  std::vector<std::uint64_t> offsets;
  std::uint64_t at = mdatData;
  for (std::size_t size : chunkSizes) {
    offsets.push_back(at);
    at += size;
  }
  // One stsc entry per chunk: its byte count / unit samples.
  Bytes stscPayload = version_flags(0);
  put_be(stscPayload, chunkSizes.size(), 4);
  std::uint32_t samples = 0;
  for (std::size_t c = 0; c < chunkSizes.size(); ++c) {
    put_be(stscPayload, c + 1, 4);
    put_be(stscPayload, static_cast<std::uint32_t>(chunkSizes[c] / samplesPerChunkUnit), 4);
    put_be(stscPayload, 1, 4);
    samples += static_cast<std::uint32_t>(chunkSizes[c] / samplesPerChunkUnit);
  }
  const Bytes stbl = join({stsdBox, box("stsc", stscPayload), stsz(stszSampleSize, samples), stco(offsets)});
  const Bytes moov = box("moov", join({movieHeader, track("soun", stbl)}));
  return join({ftyp, box("mdat", pcm), moov});
}

TempFiles::TempFiles() {
  // Null outside a running test, so a TempFiles must be made inside one.
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  // Names of parameterised tests contain slashes, which would nest folders.
  for (char& c : name)
    if (c == '/') c = '_';
  folder_ = (std::filesystem::path(::testing::TempDir()) / ("velmo_media_" + name)).string();
  // Clears what an interrupted earlier run left behind.
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
}

TempFiles::~TempFiles() {
  std::error_code ignored;
  // The error_code form does not throw on a failed removal, which in a destructor would end the
  // process.
  std::filesystem::remove_all(folder_, ignored);
}

std::string TempFiles::path(const std::string& name) const {
  return (std::filesystem::path(folder_) / name).string();
}

// The stream closes on return, so the file is flushed before the caller uses the path.
std::string TempFiles::write(const std::string& name, const Bytes& bytes) {
  const std::string file = path(name);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return file;
}

UnwrittenFifo::UnwrittenFifo(std::string path) : path_(std::move(path)) {
  EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  // The thread works on its own copy of the path and looks for a stop request every 10 ms.
  releaser_ = std::jthread([fifo = path_](std::stop_token stop) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!stop.stop_requested() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (stop.stop_requested()) return;
    // Read-write never blocks on a FIFO and completes any blocked reader's open.
    const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    // Closing the only writer gives the released reader end of file instead of a wait for data.
    if (fd >= 0) ::close(fd);
  });
}

// Joins before the unlink, so the thread cannot try to open a path that is already gone.
UnwrittenFifo::~UnwrittenFifo() {
  releaser_.request_stop();
  releaser_.join();
  ::unlink(path_.c_str());
}

}  // namespace velmo::test
