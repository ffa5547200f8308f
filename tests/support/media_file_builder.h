// Byte-exact WAVE and movie files for the reader tests: every chunk and box
// is spelled out here so that each damaged or unusual layout is one line of
// a test table. Files go to a per-test temporary folder.
//
//   Bytes wav = wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 2, 48000, 16)), wave_chunk("data", pcm)});
//   std::string path = files.write("stereo.wav", wav);
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmo::test {

using Bytes = std::vector<unsigned char>;

void put_le(Bytes& out, std::uint64_t value, int bytes);
void put_be(Bytes& out, std::uint64_t value, int bytes);
Bytes join(std::initializer_list<Bytes> parts);
Bytes zeros(std::size_t count);

// WAVE: a chunk (padded to even length; statedSize overrides the size field),
// a 16-byte format, a 40-byte extensible format, the whole file.
Bytes wave_chunk(const char* id, const Bytes& data, std::optional<std::uint32_t> statedSize = {});
Bytes fmt_data(std::uint16_t code, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits);
Bytes extensible_fmt_data(std::uint16_t subformat, std::uint16_t channels, std::uint32_t rate,
                          std::uint16_t bits);
Bytes ds64_data(std::uint64_t dataSize);
Bytes wave_file(const char* magic, std::initializer_list<Bytes> chunks);

// Movie boxes (big-endian). box64 uses the 64-bit size form, box0 size 0.
Bytes box(const char* type, const Bytes& payload);
Bytes box64(const char* type, const Bytes& payload);
Bytes box0(const char* type, const Bytes& payload);
Bytes mvhd(int version, std::uint64_t creation, std::uint32_t timeScale, std::uint64_t duration);
// keep: bytes of content kept (a short track header); 0 keeps all.
Bytes tkhd(int version, std::uint16_t width, std::uint16_t height, std::uint32_t matrixB,
           std::size_t keep = 0);
Bytes mdhd(int version, std::uint32_t timeScale, std::uint64_t duration);
Bytes hdlr(const char* handler);
Bytes stts(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> countAndDelta);
// A sound sample entry (version 0, or 1 with its 16 more bytes) followed by
// child boxes such as a codec configuration.
Bytes stsd_sound(const char* format, std::uint16_t channels, std::uint16_t bits, std::uint16_t rate,
                 const Bytes& children = {}, std::uint16_t version = 0);
Bytes stsd_lpcm_v2(double rate, std::uint32_t channels, std::uint32_t bits, std::uint32_t flags);
Bytes stsc(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> firstChunkAndSamples);
Bytes stsz(std::uint32_t sampleSize, std::uint32_t sampleCount, const std::vector<std::uint32_t>& sizes = {});
Bytes stco(const std::vector<std::uint64_t>& offsets);
Bytes co64(const std::vector<std::uint64_t>& offsets);
// trak > (tkhd, mdia > (mdhd, hdlr, minf > stbl)).
Bytes track(const char* handler, const Bytes& stblContent, const Bytes& trackHeader = {},
            const Bytes& mediaHeader = {});

// A movie of one sound track whose sample chunks sit in an mdat ahead of
// the moov: ftyp, mdat, moov(mvhd, trak). chunkSizes split pcm in order.
Bytes pcm_movie(const Bytes& stsdBox, const Bytes& pcm, const std::vector<std::size_t>& chunkSizes,
                std::uint32_t samplesPerChunkUnit, std::uint32_t stszSampleSize, const Bytes& movieHeader);

// A fresh folder per test; written files are removed with it.
class TempFiles {
 public:
  TempFiles();
  ~TempFiles();
  std::string write(const std::string& name, const Bytes& bytes);
  std::string path(const std::string& name) const;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

// A FIFO that nobody writes. A reader whose open blocks on it is released
// after a few seconds (the FIFO is then opened for writing and closed), so a
// faulty reader makes its test fail instead of hanging the suite.
class UnwrittenFifo {
 public:
  explicit UnwrittenFifo(std::string path);
  ~UnwrittenFifo();
  UnwrittenFifo(const UnwrittenFifo&) = delete;
  UnwrittenFifo& operator=(const UnwrittenFifo&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::jthread releaser_;
};

}  // namespace velmo::test
