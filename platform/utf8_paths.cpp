/*
 * Turns UTF-8 text into std::filesystem paths and back, and makes paths absolute, with one set of
 * functions for Windows and one for other systems. On Windows the text passes through UTF-16: a
 * first system call gives the length, a second fills a buffer of that size. Elsewhere the bytes go
 * through as they are. Nothing is kept between calls.
 */
#include "platform/utf8_paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace velmo {

#ifdef _WIN32

namespace {

std::string wide_to_utf8(const std::wstring& text) {
  // The system call treats an input length of 0 as an error, so empty text is answered here.
  if (text.empty()) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr,
                      nullptr);
  return out;
}

}  // namespace

std::wstring utf8_to_wide(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  // The length counts the terminator: below 2 there is no character at all.
  if (length < 2) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  const int written = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
  if (written < 2) return std::wstring();
  // Drops the terminator that was converted along with the text: "abc" gives written = 4 and a
  // text of 3.
  wide.resize(static_cast<std::size_t>(written - 1));
  return wide;
}

std::filesystem::path path_from_utf8(const std::string& text) {
  return std::filesystem::path(utf8_to_wide(text));
}

std::string path_to_utf8(const std::filesystem::path& path, bool generic) {
  return wide_to_utf8(generic ? path.generic_wstring() : path.wstring());
}

std::filesystem::path full_path(const std::filesystem::path& path) {
  const std::wstring given = path.wstring();
  const DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD written = GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
  // The first call counts the terminator, the second does not: D:\a gives size 5, then written 4.
  // A second result of size or more means the path grew in between, as when the current folder
  // changed, and the buffer holds no usable path.
  if (written == 0 || written >= size) return path;
  full.resize(written);
  // The UNC form has to be tested first, since it also starts with the shorter prefix below.
  if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) return std::filesystem::path(L"\\\\" + full.substr(8));
  if (full.rfind(L"\\\\?\\", 0) == 0) return std::filesystem::path(full.substr(4));
  return std::filesystem::path(full);
}

#else

std::filesystem::path path_from_utf8(const std::string& text) { return std::filesystem::path(text); }

std::string path_to_utf8(const std::filesystem::path& path, bool generic) {
  return generic ? path.generic_string() : path.string();
}

std::filesystem::path full_path(const std::filesystem::path& path) {
  // Works on the text alone: "a/link/.." becomes "a/" even when link points elsewhere.
  return std::filesystem::absolute(path).lexically_normal();
}

#endif

}  // namespace velmo
