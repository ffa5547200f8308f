// Paths as the program holds them (UTF-8 text) and as the system and
// std::filesystem take them (UTF-16 on Windows, the bytes themselves
// elsewhere). The one conversion between the two.
//
// On Windows the conversion goes through the system's code page 65001:
// ill-formed UTF-8 is replaced, never rejected, and the text ends at its
// first NUL byte.
//
//   std::ofstream out(path_from_utf8(folder) / "result.json", std::ios::binary);
//   const std::string shown = path_to_utf8(entry.path(), true);
#pragma once

#include <filesystem>
#include <string>

namespace velmo {

std::filesystem::path path_from_utf8(const std::string& text);

// generic: forward slashes on every platform, for ids shown to people.
std::string path_to_utf8(const std::filesystem::path& path, bool generic = false);

#ifdef _WIN32
// For the wide-character C runtime and system calls.
std::wstring utf8_to_wide(const std::string& text);
#endif

}  // namespace velmo
