// Text and numbers inside the XML the exports write (element content and
// attribute values alike).
//
//   out += "<name>" + xml_escape(clip.id) + "</name>";
#pragma once

#include <string>

namespace velmo {

// &, <, >, " and ' as entities. Control bytes other than tab, LF and CR
// cannot appear in XML 1.0 at all, not even as references: they become
// U+FFFD. Every other byte, UTF-8 included, is copied unchanged.
std::string xml_escape(const std::string& text);

// A decimal in the C locale with up to 12 significant digits, without
// trailing zeros: speeds and percentages.
std::string xml_decimal(double value);

}  // namespace velmo
