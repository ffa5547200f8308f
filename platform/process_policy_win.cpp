#include "platform/process_policy.h"

#include <windows.h>
#include <mfapi.h>

#include "platform/std_streams.h"

namespace velmo {

// Its outcome is not checked: a failure shows up later as clip-reading errors.
void apply_process_policy() {
  set_binary_stdio();
  MFStartup(MF_VERSION, MFSTARTUP_LITE);
}

}  // namespace velmo
