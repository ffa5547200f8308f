// The machine's physical memory, for sizing memory-hungry work such as the
// spectra held at once during correlation; large pages for the big buffers
// of that work, and buffers whose new elements are not zeroed first.
//
//   const std::uint64_t budget = physical_memory_bytes() / 4;
//   std::vector<float> spectrum;
//   size_scratch(spectrum, n);   // n floats, backed by large pages where it can
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace velmo {

// Installed physical memory in bytes, or 0 when the system does not say.
std::uint64_t physical_memory_bytes();

// What this process may allocate at most: physical memory, or less where
// the process's address space is limited (ulimit -v); 0 when unknown.
std::uint64_t usable_memory_bytes();

// Asks the system to back the whole large pages inside [data, data + bytes)
// with large pages (transparent huge pages on Linux), which must happen
// before the memory is first touched: a transform buffer of tens of megabytes
// then costs a few dozen page faults instead of thousands. Only speed
// changes; where the system has no such advice it does nothing.
void prefer_large_pages(void* data, std::size_t bytes);

// An allocator whose resize leaves new elements unset instead of zeroing
// them, for buffers written whole before they are read: for those the zeros
// are a pass over fresh memory that buys nothing.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  UnfilledAllocator() = default;
  template <class U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const UnfilledAllocator<U>&) const noexcept {
    return true;
  }
};
template <class T>
using UnfilledVector = std::vector<T, UnfilledAllocator<T>>;

// Sizes v to n elements. When v must grow, its old contents are dropped and
// the new storage is advised onto large pages before it is first touched
// (zero-filled, or for an UnfilledVector left for the caller to write); when
// it is large enough already it keeps its storage (and its values up to n).
template <class T, class Allocator>
void size_scratch(std::vector<T, Allocator>& v, std::size_t n) {
  if (v.capacity() < n) {
    std::vector<T, Allocator> fresh;
    fresh.reserve(n);
    prefer_large_pages(fresh.data(), n * sizeof(T));
    v = std::move(fresh);
  }
  v.resize(n);
}

}  // namespace velmo
