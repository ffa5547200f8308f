// A bounds-checked reader over bytes already in memory: big- and
// little-endian integers, skips and sub-ranges. Every read checks
// `count <= size - pos` (never `pos + count <= size`, which can wrap), and a
// failed read leaves the cursor where it was and returns false or nothing,
// so a parser can stop at the first field the bytes do not hold.
//
// It does not own the bytes: they must outlive the cursor.
//
//   ByteCursor c(payload.data(), payload.size());
//   std::uint32_t version = 0, count = 0;
//   if (!c.u8(version) || !c.skip(3) || !c.be32(count)) return std::nullopt;
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmo {

class ByteCursor {
 public:
  ByteCursor(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return size_ - pos_; }
  bool has(std::size_t count) const { return count <= size_ - pos_; }
  // The bytes from the current position on; valid while the cursor's bytes are.
  const unsigned char* here() const { return data_ + pos_; }

  bool skip(std::size_t count) {
    if (!has(count)) return false;
    pos_ += count;
    return true;
  }

  // Moves to an absolute position within the bytes.
  bool seek(std::size_t position) {
    if (position > size_) return false;
    pos_ = position;
    return true;
  }

  // The next count bytes as a cursor of their own; this one moves past them.
  bool sub(std::size_t count, ByteCursor& out) {
    if (!has(count)) return false;
    out = ByteCursor(data_ + pos_, count);
    pos_ += count;
    return true;
  }

  template <typename T>
  bool u8(T& out) {
    return read_be(1, out);
  }
  template <typename T>
  bool be16(T& out) {
    return read_be(2, out);
  }
  template <typename T>
  bool be24(T& out) {
    return read_be(3, out);
  }
  template <typename T>
  bool be32(T& out) {
    return read_be(4, out);
  }
  template <typename T>
  bool be64(T& out) {
    return read_be(8, out);
  }
  template <typename T>
  bool le16(T& out) {
    return read_le(2, out);
  }
  template <typename T>
  bool le32(T& out) {
    return read_le(4, out);
  }
  template <typename T>
  bool le64(T& out) {
    return read_le(8, out);
  }

 private:
  template <typename T>
  bool read_be(std::size_t count, T& out) {
    static_assert(sizeof(T) * 8 >= 8, "an integer destination");
    if (!has(count) || count > sizeof(T)) return false;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < count; ++i) v = (v << 8) | data_[pos_ + i];
    pos_ += count;
    out = static_cast<T>(v);
    return true;
  }

  template <typename T>
  bool read_le(std::size_t count, T& out) {
    if (!has(count) || count > sizeof(T)) return false;
    std::uint64_t v = 0;
    for (std::size_t i = count; i-- > 0;) v = (v << 8) | data_[pos_ + i];
    pos_ += count;
    out = static_cast<T>(v);
    return true;
  }

  const unsigned char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace velmo
