// The machine's physical memory, for sizing memory-hungry work such as the
// spectra held at once during correlation, and large pages for the big
// buffers of that work.
//
//   const std::uint64_t budget = physical_memory_bytes() / 4;
//   std::vector<float> spectrum;
//   size_scratch(spectrum, n);   // n floats, backed by large pages where it can
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmo {

// Installed physical memory in bytes, or 0 when the system does not say.
std::uint64_t physical_memory_bytes();

// Asks the system to back the whole large pages inside [data, data + bytes)
// with large pages (transparent huge pages on Linux), which must happen
// before the memory is first touched: a transform buffer of tens of megabytes
// then costs a few dozen page faults instead of thousands. Only speed
// changes; where the system has no such advice it does nothing.
void prefer_large_pages(void* data, std::size_t bytes);

// Sizes v to n elements. When v must grow, its old contents are dropped and
// the new storage is advised onto large pages before it is zero-filled; when
// it is large enough already it keeps its storage (and its values up to n).
template <class T>
void size_scratch(std::vector<T>& v, std::size_t n) {
  if (v.capacity() < n) {
    std::vector<T> fresh;
    fresh.reserve(n);
    prefer_large_pages(fresh.data(), n * sizeof(T));
    v = std::move(fresh);
  }
  v.resize(n);
}

}  // namespace velmo
