/*
 * Sets the standard streams' mode, writes UTF-8 text to them and asks what they are attached to,
 * with one set of bodies for Windows and one for POSIX. Standard error keeps its text mode, so
 * kStderrLineEnd differs between the two.
 */
#include "platform/std_streams.h"

#include <algorithm>
#include <cstdio>

#include "platform/utf8_paths.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace velmo {

#ifdef _WIN32
const char kStderrLineEnd[] = "\n";

void set_binary_stdio() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

void write_text(std::FILE* stream, const std::string& text) {
  const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  // The query fails for a pipe or a file, which selects the plain byte path.
  if (!GetConsoleMode(console, &mode)) {
    std::fwrite(text.data(), 1, text.size(), stream);
    return;
  }
  // WriteConsoleW bypasses the stream's buffer and would overtake text still waiting in it.
  std::fflush(stream);
  const std::wstring wide = utf8_to_wide(text);
  DWORD written = 0;
  for (std::size_t at = 0; at < wide.size(); at += written) {
    // 20000 units go out as 8192, 8192 and 3616 if each call writes all it is given.
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
    if (!WriteConsoleW(console, wide.data() + at, count, &written, nullptr) || written == 0) return;
  }
}

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

int stdout_terminal_columns() {
  if (_isatty(_fileno(stdout)) == 0) return 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return kDefaultColumns;
  // Both edges are inclusive: columns 0 to 119 make 120.
  return info.srWindow.Right - info.srWindow.Left + 1;
}
#else
const char kStderrLineEnd[] = "\r\n";

void set_binary_stdio() {}

void write_text(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

bool stderr_is_terminal() { return isatty(fileno(stderr)) != 0; }

int stdout_terminal_columns() {
  if (isatty(fileno(stdout)) == 0) return 0;
  winsize size{};
  // A reported width of 0 must not be returned, since 0 means no terminal.
  if (ioctl(fileno(stdout), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return kDefaultColumns;
  return size.ws_col;
}
#endif

}  // namespace velmo
