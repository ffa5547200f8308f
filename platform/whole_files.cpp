#include "platform/whole_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/file.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace velmo {
namespace {

#ifdef _WIN32
std::filesystem::path native_path(const std::string& path) {
  return std::filesystem::path(utf8_to_wide(path));
}

std::string wide_to_utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr,
                      nullptr);
  return out;
}

std::FILE* open_for_writing(const std::string& path) { return _wfopen(utf8_to_wide(path).c_str(), L"wb"); }
#else
std::filesystem::path native_path(const std::string& path) { return std::filesystem::path(path); }

std::FILE* open_for_writing(const std::string& path) { return std::fopen(path.c_str(), "wb"); }
#endif

}  // namespace

bool read_whole_file(const std::string& path, std::string& bytes) {
  InputFile file;
  std::uint64_t size = 0;
  if (!file.open(path) || !file.size(size) || !file.seek(0) || size > bytes.max_size()) return false;
  std::string text(static_cast<std::size_t>(size), '\0');
  if (file.read(text.data(), text.size()) != text.size()) return false;
  bytes = std::move(text);
  return true;
}

bool write_whole_file(const std::string& path, const std::string& bytes) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  std::FILE* file = open_for_writing(path);
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // A full disk may only show when the buffer is flushed at close.
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

bool make_folders(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  std::error_code error;
  const std::filesystem::path folder = native_path(path);
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error);
}

std::string current_folder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) return std::string();
#ifdef _WIN32
  return wide_to_utf8(folder.wstring());
#else
  return folder.string();
#endif
}

}  // namespace velmo
