// Reading files named by UTF-8 paths, the way the clip readers need them:
// binary reads, optional unbuffered streams for large sequential reads,
// 64-bit offsets, the size by seeking to the end, and the modification time.
//
// On Windows the path goes through UTF-16 (utf8_paths.h) to the wide-character
// C runtime; elsewhere the bytes are handed to the C library unchanged. A path
// holding a NUL byte names no file on any platform and is never opened. Only
// regular files open: a FIFO, socket, device or folder is refused, and a FIFO
// that nobody writes does not block the open.
//
//   InputFile file;
//   if (!file.open(path, InputFile::Buffering::off)) return;
//   std::uint64_t size = 0;
//   if (file.size(size) && file.seek(0)) file.read(buffer, count);
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace velmo {

// One read-only handle ("rb"), closed by its destructor or by close().
class InputFile {
 public:
  enum class Buffering { on, off };

  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Closes any handle held, then opens path (UTF-8). Off switches stream
  // buffering off so that large reads go straight into the caller's buffer.
  bool open(const std::string& path, Buffering buffering = Buffering::on);
  bool is_open() const { return file_ != nullptr; }
  void close();

  // Absolute position in bytes from the start of the file.
  bool seek(std::uint64_t offset);
  // Seeks to the end and reports that position; the position stays there.
  bool size(std::uint64_t& bytes);
  // Bytes actually read, at most count.
  std::size_t read(void* buffer, std::size_t count);

 private:
  std::FILE* file_ = nullptr;
};

// What stands at a path, as far as reading it as a clip goes: checked with
// the file's status and one open, before any byte is read.
enum class FileState {
  readable,          // a regular file of at least one byte that opens
  notFound,          // nothing there (or a parent is not a folder)
  permissionDenied,  // the status or the open was refused
  folder,
  notRegularFile,  // a device, pipe or socket
  empty,           // a regular file of no bytes
  unopenable,      // a regular file that does not open for another reason
};

FileState check_file_state(const std::string& path);

// The file's last-modification time in whole seconds since 1970 (UTC), or
// false when its status cannot be read.
bool file_modification_time(const std::string& path, std::int64_t& seconds);

// The id of the device (file system) holding the file, as its status gives
// it; for a file that does not exist, that of its folder; false when neither
// can be read. Always false on Windows, where a path's drive letter names
// its volume.
bool file_device_id(const std::string& path, std::uint64_t& id);

}  // namespace velmo
