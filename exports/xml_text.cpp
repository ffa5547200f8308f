/*
 * Turns strings and doubles into text that can stand in XML, each function depending on its
 * argument alone.
 */
#include "exports/xml_text.h"

#include <cstdio>

namespace velmo {

std::string xml_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control bytes
    // in the test below.
    const unsigned char byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (byte < 0x20 && ch != '\t' && ch != '\n' && ch != '\r')
          out += "\xEF\xBF\xBD";
        else
          out += ch;
    }
  }
  return out;
}

std::string xml_decimal(double value) {
  // snprintf's %g follows the C locale, which the engine never changes.
  char text[40];
  // 100.50 gives 100.5, while 1e15 gives 1e+15.
  std::snprintf(text, sizeof text, "%.12g", value);
  return text;
}

}  // namespace velmo
