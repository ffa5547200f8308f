// Measuring UTF-8 text in characters (code points) for columns and lines
// on a terminal, where ids and device names may hold accented letters.
//
//   line += std::string(width - character_count(id), ' ');
//   std::fputs(wrapped(sentence, 80).c_str(), stdout);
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

// The text as lines of at most width characters after the indent, broken
// at spaces (a word longer than that stands alone); width 0: one line.
inline std::string wrapped(const std::string& text, std::size_t width, const std::string& indent = "") {
  std::string out, line;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t to = text.find(' ', from);
    if (to == std::string::npos) to = text.size();
    const std::string word = text.substr(from, to - from);
    if (!line.empty() && width != 0 && character_count(line) + 1 + character_count(word) > width) {
      out += indent + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    from = to + 1;
  }
  return out + indent + line + "\n";
}

}  // namespace velmo
