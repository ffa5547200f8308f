// The machine's physical memory, for sizing memory-hungry work such as the
// spectra held at once during correlation, and storage for the big buffers
// of that work: on a mapping of their own, backed by large pages where the
// system has them, and optionally not zeroed on resize.
//
//   const std::uint64_t budget = physical_memory_bytes() / 4;
//   UnfilledVector<float> spectrum;
//   size_scratch(spectrum, n);   // n floats, new ones left for the caller to write
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace velmo {

// Installed physical memory in bytes, or 0 when the system does not say.
std::uint64_t physical_memory_bytes();

// What this process may allocate at most: physical memory, or less where
// the process's address space is limited (ulimit -v); 0 when unknown.
std::uint64_t usable_memory_bytes();

// Storage for a buffer of `bytes`: from 2 MiB on, a mapping of its own
// advised onto large pages before it is first touched (transparent huge
// pages on Linux), so that a transform buffer of tens of megabytes costs a
// few dozen page faults instead of thousands and its large pages go back to
// the system with it, never to other allocations. Smaller buffers, and every
// buffer where the system has no such advice, come from operator new.
// Throws std::bad_alloc. Only speed differs between the two.
void* allocate_buffer(std::size_t bytes);
// Gives back what allocate_buffer(bytes) returned, with the same bytes.
void free_buffer(void* data, std::size_t bytes) noexcept;

// An allocator over allocate_buffer; new elements are value-initialised
// (zero for numbers), as with std::allocator.
template <class T>
struct LargeBufferAllocator {
  using value_type = T;
  LargeBufferAllocator() = default;
  template <class U>
  LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocate_buffer(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { free_buffer(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeBufferAllocator<U>&) const noexcept {
    return true;
  }
};
template <class T>
using LargeBuffer = std::vector<T, LargeBufferAllocator<T>>;

// The same storage, but resize leaves new elements unset instead of zeroing
// them, for buffers written whole before they are read: for those the zeros
// are a pass over fresh memory that buys nothing.
template <class T>
struct UnfilledAllocator : LargeBufferAllocator<T> {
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
};
template <class T>
using UnfilledVector = std::vector<T, UnfilledAllocator<T>>;

// Sizes v to n elements. When v must grow, its old contents are dropped
// rather than copied into the new storage; when it is large enough already
// it keeps its storage (and its values up to n).
template <class T, class Allocator>
void size_scratch(std::vector<T, Allocator>& v, std::size_t n) {
  if (v.capacity() < n) {
    std::vector<T, Allocator> fresh;
    fresh.reserve(n);
    v = std::move(fresh);
  }
  v.resize(n);
}

}  // namespace velmo
