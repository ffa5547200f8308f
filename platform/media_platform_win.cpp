#include "platform/media_platform.h"

#include <windows.h>
#include <objbase.h>
#include <mfapi.h>

namespace velmo {

void start_media_platform() { MFStartup(MF_VERSION, MFSTARTUP_LITE); }

void begin_media_thread() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

void end_media_thread() { CoUninitialize(); }

}  // namespace velmo
