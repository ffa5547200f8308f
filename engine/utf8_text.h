// Measuring UTF-8 text in characters (code points) for columns and lines
// on a terminal, where ids and device names may hold accented letters.
//
//   line += std::string(width - character_count(id), ' ');
#pragma once

#include <cstddef>
#include <string>

namespace velmo {

inline std::size_t character_count(const std::string& text) {
  std::size_t characters = 0;
  for (const char ch : text)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++characters;
  return characters;
}

// At most max characters of the text, cut at a character's start and
// marked with "..." when cut.
inline std::string shortened(const std::string& text, std::size_t max) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++characters > max) return text.substr(0, i) + "...";
  }
  return text;
}

}  // namespace velmo
