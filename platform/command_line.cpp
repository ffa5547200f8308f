/*
 * Builds the argument list as UTF-8 strings. The Windows build splits and converts the wide
 * command line, falling back to argv when the split fails or its count differs from argc; the
 * other build copies argv.
 */
#include "platform/command_line.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace velmo {

#ifdef _WIN32

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr || count != argc) {
    if (wide != nullptr) LocalFree(wide);
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    // The length counts the terminator: "abc" gives 4, cut to 3 below. A failed conversion gives
    // 0, so the text starts at 1 to keep that cut from wrapping.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 1, '\0');
    if (length > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), length, nullptr, nullptr);
    text.resize(text.size() - 1);  // the converted terminator
    args.push_back(std::move(text));
  }
  LocalFree(wide);
  return args;
}

#else

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

#endif

}  // namespace velmo
