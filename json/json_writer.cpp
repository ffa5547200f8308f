/*
 * Formats single strings and numbers as JSON tokens; callers put the braces, commas and colons
 * between them.
 */
#include "json/json_writer.h"

#include <cmath>
#include <cstdio>

namespace velmo {

std::string json_quote(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char ch : text) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The unsigned byte keeps UTF-8 bytes from 0x80 up out of this branch, even where char is
        // signed.
        if (byte < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
          out += escape;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string format_number(double value) {
  if (!std::isfinite(value)) return "0";
  // Whole numbers below 1e15 take at most 16 bytes with their sign, and
  // "%.15g" at most 22 (-d.dddddddddddddde-ddd): 32 bytes hold either.
  char text[32];
  // 3.0 is written as 3 and 0.5 as 0.5; 1e15 fails the limit and comes out as 1e+15.
  if (value == std::trunc(value) && std::fabs(value) < 1e15)
    std::snprintf(text, sizeof text, "%.0f", value);
  else
    std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

}  // namespace velmo
