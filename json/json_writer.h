// The two writers behind every JSON text we emit: strings and numbers, byte
// for byte the way the result document needs them. Both are plain functions
// of their argument; there is no writer object and no indentation.
//
//   out += json_quote(clip.id) + ":" + format_number(seconds);
#pragma once

#include <string>

namespace velmo {

// A byte string as a quoted JSON string: quote, backslash and control bytes
// escaped, every other byte (UTF-8 included) copied unchanged.
std::string json_quote(const std::string& text);

// A JSON number: whole numbers below 1e15 without a decimal point, others
// with up to 15 significant digits, and 0 for infinities and NaN.
std::string format_number(double value);

}  // namespace velmo
