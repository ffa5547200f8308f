// The machine's physical memory, for sizing memory-hungry work such as the
// spectra held at once during correlation.
//
//   const std::uint64_t budget = physical_memory_bytes() / 4;
#pragma once

#include <cstdint>

namespace velmo {

// Installed physical memory in bytes, or 0 when the system does not say.
std::uint64_t physical_memory_bytes();

}  // namespace velmo
