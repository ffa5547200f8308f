#include "platform/std_streams.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#else
#include <unistd.h>
#endif

namespace velmo {

#ifdef _WIN32
const char kStderrLineEnd[] = "\n";

void set_binary_stdio() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }
#else
const char kStderrLineEnd[] = "\r\n";

void set_binary_stdio() {}

bool stderr_is_terminal() { return isatty(fileno(stderr)) != 0; }
#endif

}  // namespace velmo
