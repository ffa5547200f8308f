/*
 * Reads and writes files in one piece and makes folders, with file system failures told by the
 * return value. Paths come in as UTF-8 and are converted where the system needs it, so callers use
 * the same text everywhere.
 */
#include "platform/whole_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/file.h"
#include "platform/utf8_paths.h"

namespace velmo {
namespace {

#ifdef _WIN32
std::FILE* open_for_writing(const std::string& path) { return _wfopen(utf8_to_wide(path).c_str(), L"wb"); }
#else
std::FILE* open_for_writing(const std::string& path) { return std::fopen(path.c_str(), "wb"); }
#endif

}  // namespace

bool read_whole_file(const std::string& path, std::string& bytes) {
  InputFile file;
  std::uint64_t size = 0;
  // The size is compared with max_size before the cast, so a file too large for a string is
  // refused instead of being cut.
  if (!file.open(path) || !file.size(size) || !file.seek(0) || size > bytes.max_size()) return false;
  std::string text(static_cast<std::size_t>(size), '\0');
  if (file.read(text.data(), text.size()) != text.size()) return false;
  // The caller's bytes change only here, after a complete read.
  bytes = std::move(text);
  return true;
}

bool write_whole_file(const std::string& path, const std::string& bytes) {
  // The C call would stop at a NUL and open a file with a shorter name.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  std::FILE* file = open_for_writing(path);
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // A full disk may only show when the buffer is flushed at close.
  const bool closed = std::fclose(file) == 0;
  // The file is closed even after a short write; what was written by then stays on disk.
  return written && closed;
}

bool make_folders(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  std::error_code error;
  const std::filesystem::path folder = path_from_utf8(path);
  std::filesystem::create_directories(folder, error);
  // The folder itself is asked, because create_directories returns false for one that already
  // exists.
  return std::filesystem::is_directory(folder, error);
}

std::string current_folder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) return std::string();
  return path_to_utf8(folder);
}

}  // namespace velmo
