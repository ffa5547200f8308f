/*
 * Reports how much memory the process can count on and hands out big buffers. On Linux with
 * huge-page advice, requests from 2 MiB on get an aligned mapping and smaller ones come from
 * operator new. free_buffer picks the matching release from the size alone, so it must be given
 * the size that was allocated.
 */
#include "platform/memory.h"

#include <algorithm>
#include <cstdint>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace velmo {

std::uint64_t physical_memory_bytes() {
#ifdef _WIN32
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
#else
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
#endif
}

std::uint64_t usable_memory_bytes() {
  const std::uint64_t physical = physical_memory_bytes();
#ifndef _WIN32
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const std::uint64_t space = static_cast<std::uint64_t>(limit.rlim_cur);
    // With physical unknown (0), min would return 0 and lose the limit.
    return physical == 0 ? space : std::min(physical, space);
  }
#endif
  return physical;
}

#if defined(__linux__) && defined(MADV_HUGEPAGE)

namespace {

// The usual x86-64 large page: mappings are aligned to it and cover whole ones.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

// Masking works because kLargePage is a power of two: 3 MiB becomes 4 MiB, and 4 MiB stays.
std::size_t whole_large_pages(std::size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }

}  // namespace

void* allocate_buffer(std::size_t bytes) {
  if (bytes < kLargePage) return ::operator new(bytes);
  // Rounding up adds less than one large page and the mapping one more, so this bound keeps both
  // sums from wrapping.
  if (bytes > SIZE_MAX - 2 * kLargePage) throw std::bad_alloc();
  // A page-aligned mapping one large page longer than needed holds an
  // aligned range of whole large pages; the ends around it are given back.
  const std::size_t length = whole_large_pages(bytes);
  void* mapped =
      mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (begin + kLargePage - 1) & ~std::uintptr_t{kLargePage - 1};
  if (aligned > begin) munmap(mapped, aligned - begin);
  // If begin lies 0.5 MiB past a boundary, 1.5 MiB goes in front and 0.5 MiB here; an already
  // aligned begin leaves a whole large page at the tail.
  const std::uintptr_t tail = begin + kLargePage - aligned;
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
  void* data = reinterpret_cast<void*>(aligned);
  madvise(data, length, MADV_HUGEPAGE);
  return data;
}

void free_buffer(void* data, std::size_t bytes) noexcept {
  if (data == nullptr) return;
  if (bytes < kLargePage) {
    ::operator delete(data);
    return;
  }
  munmap(data, whole_large_pages(bytes));
}

#else

void* allocate_buffer(std::size_t bytes) { return ::operator new(bytes); }

void free_buffer(void* data, std::size_t) noexcept { ::operator delete(data); }

#endif

}  // namespace velmo
