// Paths as the engine's commands hold them (UTF-8 text) and as
// std::filesystem holds them (natively: UTF-16 on Windows).
//
//   std::ofstream out(path_from_utf8(folder) / "result.json", std::ios::binary);
#pragma once

#include <filesystem>
#include <string>

namespace velmo {

inline std::filesystem::path path_from_utf8(const std::string& text) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// generic: forward slashes on every platform, for ids shown to people.
inline std::string path_to_utf8(const std::filesystem::path& path, bool generic = false) {
  const std::u8string text = generic ? path.generic_u8string() : path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace velmo
