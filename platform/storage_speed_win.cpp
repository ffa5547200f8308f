#include "platform/storage_speed.h"

#include <windows.h>
#include <winioctl.h>

namespace velmo {

bool storage_reads_in_parallel(const std::string& path) {
  // Only a drive letter names a volume that can be asked; shares and
  // relative paths stay one reader at a time.
  if (path.size() < 2 || path[1] != ':') return false;
  const unsigned char letter = static_cast<unsigned char>(path[0]);
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return false;
  const wchar_t volume[] = {L'\\', L'\\', L'.', L'\\', static_cast<wchar_t>(letter), L':', L'\0'};
  // No access rights are needed to ask a device for its properties.
  const HANDLE handle =
      CreateFileW(volume, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceSeekPenaltyProperty;
  query.QueryType = PropertyStandardQuery;
  DEVICE_SEEK_PENALTY_DESCRIPTOR answer{};
  DWORD returned = 0;
  const BOOL asked = DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &answer,
                                     sizeof answer, &returned, nullptr);
  CloseHandle(handle);
  return asked && returned >= sizeof answer && !answer.IncursSeekPenalty;
}

}  // namespace velmo
