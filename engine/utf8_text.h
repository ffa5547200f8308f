// Measuring UTF-8 text in characters (code points) for columns and lines
// on a terminal, where ids and device names may hold accented letters.
//
//   line += std::string(width - character_count(id), ' ');
//   middle_shortened("Cam A/DCIM/100CANON/MVI_0001.MP4", 20) == "Cam .../MVI_0001.MP4"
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

// At most max characters of the text: when longer, its start and its end
// joined by "..." (a path keeps its top folders and its file name).
inline std::string middle_shortened(const std::string& text, std::size_t max) {
  const std::size_t characters = character_count(text);
  if (characters <= max || max < 5) return text;
  const std::size_t head = (max - 3) / 4, tail = max - 3 - head;
  std::string start, end;
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++seen;
    if (seen <= head) start += text[i];
    if (seen > characters - tail) end += text[i];
  }
  return start + "..." + end;
}

}  // namespace velmo
