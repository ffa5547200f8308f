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

// The path made absolute against the current folder, without "." and ".."
// parts. On Windows the system does it, as the C++ library's absolute()
// takes a UNC share (\\server\share\shoot) for a folder of the current drive;
// an extended-length path comes back plain (\\?\D:\shoot as D:\shoot,
// \\?\UNC\server\share as \\server\share), as the library takes its prefix
// for a folder too and its C runtime finds no drive root behind one.
std::filesystem::path full_path(const std::filesystem::path& path);

#ifdef _WIN32
// For the wide-character C runtime and system calls.
std::wstring utf8_to_wide(const std::string& text);
#endif

}  // namespace velmo
