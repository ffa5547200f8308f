/*
 * Joins the calling thread to COM's multithreaded apartment and leaves it again.
 */
#include "platform/media_platform.h"

#include <windows.h>
#include <objbase.h>

namespace velmo {

void begin_media_thread() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

void end_media_thread() { CoUninitialize(); }

}  // namespace velmo
