// What the processor offers beyond the x86-64 baseline, asked once per
// process. Kernel pickers use it to choose among paths that give identical
// bits, so the answer only ever changes speed.
//
//   if (cpu_has_avx2()) run_avx2_path();
#pragma once

namespace velmo {

// True when the processor and the operating system support AVX2; false on
// processors other than x86.
bool cpu_has_avx2();

}  // namespace velmo
