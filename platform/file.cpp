#include "platform/file.h"

#include <cerrno>

#include "platform/utf8_paths.h"

#ifdef _WIN32
#include <windows.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace velmo {

namespace {

// A NUL inside the path would cut it short at the system call and open a
// different file (the one named by the bytes before it).
bool names_a_file(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

}  // namespace

#ifdef _WIN32

bool InputFile::open(const std::string& path, Buffering buffering) {
  close();
  if (!names_a_file(path)) return false;
  file_ = _wfopen(utf8_to_wide(path).c_str(), L"rb");
  if (file_ == nullptr) return false;
  // A named pipe or a device is not a clip: only disk files are read.
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)));
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
    close();
    return false;
  }
  if (buffering == Buffering::off) setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

bool InputFile::seek(std::uint64_t offset) {
  if (file_ == nullptr || offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  return _fseeki64(file_, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool InputFile::size(std::uint64_t& bytes) {
  if (file_ == nullptr || _fseeki64(file_, 0, SEEK_END) != 0) return false;
  const __int64 end = _ftelli64(file_);
  if (end < 0) return false;
  bytes = static_cast<std::uint64_t>(end);
  return true;
}

// What the file's status says; the open is tried by check_file_state.
static FileState status_state(const std::string& path) {
  struct _stat64 status;
  if (_wstat64(utf8_to_wide(path).c_str(), &status) != 0)
    return errno == EACCES ? FileState::permissionDenied : FileState::notFound;
  if ((status.st_mode & _S_IFMT) == _S_IFDIR) return FileState::folder;
  if ((status.st_mode & _S_IFMT) != _S_IFREG) return FileState::notRegularFile;
  if (status.st_size == 0) return FileState::empty;
  return FileState::readable;
}

bool file_modification_time(const std::string& path, std::int64_t& seconds) {
  if (!names_a_file(path)) return false;
  struct _stat64 status;
  if (_wstat64(utf8_to_wide(path).c_str(), &status) != 0) return false;
  seconds = static_cast<std::int64_t>(status.st_mtime);
  return true;
}

bool file_device_id(const std::string&, std::uint64_t&) { return false; }

#else

bool InputFile::open(const std::string& path, Buffering buffering) {
  close();
  if (!names_a_file(path)) return false;
  // Non-blocking, so that opening a FIFO nobody writes returns at once; what
  // was opened must then be a regular file (no FIFO, socket, device or
  // folder), and reads block as usual again.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status;
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  file_ = ::fdopen(fd, "rb");
  if (file_ == nullptr) {
    ::close(fd);
    return false;
  }
  if (buffering == Buffering::off) std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

bool InputFile::seek(std::uint64_t offset) {
  if (file_ == nullptr || offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool InputFile::size(std::uint64_t& bytes) {
  if (file_ == nullptr || fseeko(file_, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(file_);
  if (end < 0) return false;
  bytes = static_cast<std::uint64_t>(end);
  return true;
}

// What the file's status says; the open is tried by check_file_state.
static FileState status_state(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0)
    return errno == EACCES ? FileState::permissionDenied : FileState::notFound;
  if (S_ISDIR(status.st_mode)) return FileState::folder;
  if (!S_ISREG(status.st_mode)) return FileState::notRegularFile;
  if (status.st_size == 0) return FileState::empty;
  return FileState::readable;
}

bool file_modification_time(const std::string& path, std::int64_t& seconds) {
  if (!names_a_file(path)) return false;
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  seconds = static_cast<std::int64_t>(status.st_mtime);
  return true;
}

bool file_device_id(const std::string& path, std::uint64_t& id) {
  if (!names_a_file(path)) return false;
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    // A missing file would lie on its folder's device; reading it fails at
    // once wherever it is grouped, but among its neighbours it keeps its
    // place in the request's order.
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (stat(folder.c_str(), &status) != 0) return false;
  }
  id = static_cast<std::uint64_t>(status.st_dev);
  return true;
}

#endif

FileState check_file_state(const std::string& path) {
  if (!names_a_file(path)) return FileState::notFound;
  const FileState state = status_state(path);
  if (state != FileState::readable) return state;
  errno = 0;
  InputFile file;
  if (file.open(path)) return FileState::readable;
  return errno == EACCES ? FileState::permissionDenied : FileState::unopenable;
}

InputFile::~InputFile() { close(); }

void InputFile::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

std::size_t InputFile::read(void* buffer, std::size_t count) {
  if (file_ == nullptr || count == 0) return 0;
  return std::fread(buffer, 1, count, file_);
}

}  // namespace velmo
