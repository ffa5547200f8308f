// The installer's host on Windows: the shell for folders, the registry for
// the debug-mode value, a hidden child process for the probe, and message
// boxes. UTF-16 strings pass to the wide functions unchanged.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "setup/setup_host.h"
#include "setup/setup_paths.h"

namespace velmo::setup {
namespace {

std::wstring wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// The shell takes lists of paths, each ended by a NUL, the list by one more.
std::wstring path_list(const std::u16string& path) {
  std::wstring list = wide(path);
  list.push_back(L'\0');
  return list;  // c_str() adds the list's final NUL
}

bool shell_operation(UINT operation, const std::wstring& from, const std::wstring* to, FILEOP_FLAGS flags) {
  SHFILEOPSTRUCTW op{};
  op.hwnd = nullptr;
  op.wFunc = operation;
  op.pFrom = from.c_str();
  op.pTo = to != nullptr ? to->c_str() : nullptr;
  op.fFlags = flags;
  return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
}

UINT icon_flag(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::error:
      return MB_ICONERROR;
    case BoxIcon::question:
      return MB_ICONQUESTION;
    case BoxIcon::warning:
      return MB_ICONWARNING;
    case BoxIcon::information:
      return MB_ICONINFORMATION;
  }
  return 0;
}

UINT buttons_flag(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::ok:
      return MB_OK;
    case BoxButtons::okCancel:
      return MB_OKCANCEL;
    case BoxButtons::yesNoCancel:
      return MB_YESNOCANCEL;
  }
  return MB_OK;
}

}  // namespace

void start_host() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

BoxAnswer show_box(const std::u16string& title, const std::u16string& text, BoxIcon icon,
                   BoxButtons buttons) {
  switch (MessageBoxW(nullptr, wide(text).c_str(), wide(title).c_str(),
                      icon_flag(icon) | buttons_flag(buttons) | MB_SETFOREGROUND)) {
    case IDOK:
      return BoxAnswer::ok;
    case IDCANCEL:
      return BoxAnswer::cancel;
    case IDYES:
      return BoxAnswer::yes;
    case IDNO:
      return BoxAnswer::no;
    default:
      return BoxAnswer::other;
  }
}

std::size_t read_environment(const char16_t* name, char16_t* buffer, std::size_t capacity) {
  std::vector<wchar_t> value(capacity);
  const DWORD length =
      GetEnvironmentVariableW(wide(name).c_str(), value.data(), static_cast<DWORD>(capacity));
  for (std::size_t i = 0; i < capacity && i <= length; ++i) buffer[i] = value[i];
  return length;
}

std::size_t read_own_path(char16_t* buffer, std::size_t capacity) {
  std::vector<wchar_t> path(capacity);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(capacity));
  for (std::size_t i = 0; i < capacity && i < length; ++i) buffer[i] = path[i];
  return length;
}

bool path_exists(const std::u16string& path) {
  return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_link(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool delete_tree(const std::u16string& folder) {
  // Without FOF_ALLOWUNDO the folder is deleted outright, not recycled.
  return shell_operation(FO_DELETE, path_list(folder), nullptr,
                         FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI);
}

bool copy_tree(const std::u16string& source, const std::u16string& target) {
  const std::wstring to = path_list(target);
  return shell_operation(FO_COPY, path_list(source), &to,
                         FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI);
}

void create_folders(const std::u16string& folder) {
  SHCreateDirectoryExW(nullptr, wide(folder).c_str(), nullptr);
}

void write_user_string(const std::u16string& key, const std::u16string& name, const std::u16string& value) {
  const std::wstring data = wide(value);
  RegSetKeyValueW(HKEY_CURRENT_USER, wide(key).c_str(), wide(name).c_str(), REG_SZ, data.c_str(),
                  static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

bool run_and_wait(const std::u16string& program, const std::vector<std::u16string>& arguments,
                  const std::u16string& folder, std::uint32_t timeoutMs, std::uint32_t& exitCode) {
  // The program is named apart from the command line, so no text in the
  // line can choose another program; each argument is quoted for the child's
  // own parsing. CreateProcessW may write into the line: it gets a copy.
  std::vector<std::u16string> all{program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::wstring line = wide(command_line_of(all));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(wide(program).c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      wide(folder).c_str(), &startup, &process)) {
    return false;
  }
  exitCode = 1;
  if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
  } else {
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    exitCode = code;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

std::uint32_t probe_timeout_ms() { return 30000; }

}  // namespace velmo::setup
