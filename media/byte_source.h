// The bytes of one clip as its readers see them: an opened file or bytes
// already in memory, read at any offset. A clip's file is opened once and
// the same source goes to every reader in turn (WAVE, movie boxes, the
// movie's PCM track, the decoder, the MP3 gapless facts); the fuzz programs
// hand the same readers memory.
//
// Reads never reach past the size the source had when it was opened, so a
// file and the same bytes in memory read alike. Not for several threads at
// once: a file source keeps its file's position.
//
//   FileSource file;
//   if (!file.open(path)) return;
//   if (read_wave_clip(file, clip)) return;
//   MemorySource memory(bytes);
//   MovieInfo movie = scan_movie(memory);
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file.h"

namespace velmo {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Bytes in all.
  virtual std::uint64_t size() const = 0;
  // Up to count bytes from offset into buffer (borrowed for the call); fewer
  // only at the end of the source or when the file cannot be read.
  virtual std::size_t read_at(std::uint64_t offset, void* buffer, std::size_t count) = 0;

  // All count bytes at offset, or false.
  bool read_exactly(std::uint64_t offset, void* buffer, std::size_t count) {
    return read_at(offset, buffer, count) == count;
  }
  // Exactly length bytes at offset into buffer (resized to length); false
  // when they are not all in the source, found out before anything is
  // allocated.
  bool read_bytes(std::uint64_t offset, std::uint64_t length, std::vector<unsigned char>& buffer);
};

// Bytes the caller owns; they must outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read_at(std::uint64_t offset, void* buffer, std::size_t count) override;

 private:
  std::span<const unsigned char> bytes_;
};

// One file, open from open() to its destruction, read unbuffered so that
// large reads go straight into the caller's buffer. Reads that follow one
// another need no seek.
class FileSource final : public ByteSource {
 public:
  // path: UTF-8. False when the file does not open as a regular file or its
  // size cannot be had.
  bool open(const std::string& path);

  std::uint64_t size() const override { return size_; }
  std::size_t read_at(std::uint64_t offset, void* buffer, std::size_t count) override;

 private:
  InputFile file_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;  // where the file stands, when positionKnown_
  bool positionKnown_ = false;
};

}  // namespace velmo
