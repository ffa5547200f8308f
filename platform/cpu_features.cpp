#include "platform/cpu_features.h"

namespace velmo {

bool cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
  // A function-local static is ready before its first use from any thread.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

}  // namespace velmo
