#include "platform/std_streams.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#endif

namespace velmo {

#ifdef _WIN32
const char kStderrLineEnd[] = "\n";

void set_binary_stdio() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}
#else
const char kStderrLineEnd[] = "\r\n";

void set_binary_stdio() {}
#endif

}  // namespace velmo
