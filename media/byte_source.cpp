/*
 * Both sources cut a read down to the bytes left at its offset and report any shortfall as a
 * smaller count, which read_bytes turns into false.
 */
#include "media/byte_source.h"

#include <algorithm>
#include <cstring>

namespace velmo {

bool ByteSource::read_bytes(std::uint64_t offset, std::uint64_t length, std::vector<unsigned char>& buffer) {
  // An empty range succeeds at any offset, even one past the end.
  if (length == 0) {
    buffer.clear();
    return true;
  }
  // Subtracting cannot wrap once offset is within size(): with size 100, offset 90 and length 20,
  // 20 > 10 fails before the resize.
  if (offset > size() || length > size() - offset) return false;
  buffer.resize(static_cast<std::size_t>(length));
  return read_exactly(offset, buffer.data(), buffer.size());
}

std::size_t MemorySource::read_at(std::uint64_t offset, void* buffer, std::size_t count) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t available = std::min<std::uint64_t>(count, bytes_.size() - offset);
  if (available > 0) std::memcpy(buffer, bytes_.data() + offset, available);
  return available;
}

bool FileSource::open(const std::string& path) {
  positionKnown_ = false;
  // Measuring the size leaves the file at its end.
  if (!file_.open(path, InputFile::Buffering::off) || !file_.size(size_)) {
    file_.close();
    return false;
  }
  position_ = size_;
  positionKnown_ = true;
  return true;
}

std::size_t FileSource::read_at(std::uint64_t offset, void* buffer, std::size_t count) {
  if (offset >= size_) return 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
  // After open() the position is size_, so a first read at 0 seeks; a failed seek makes the next
  // read seek again.
  if (!(positionKnown_ && position_ == offset)) {
    positionKnown_ = file_.seek(offset);
    if (!positionKnown_) return 0;
    position_ = offset;
  }
  const std::size_t got = file_.read(buffer, count);
  position_ += got;
  // After a short read the stream's position is its own business.
  if (got < count) positionKnown_ = false;
  return got;
}

}  // namespace velmo
