#include "json/json_reader.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace velmo {
namespace {

struct JsonCursor {
  const std::string& text;  // borrowed; its terminating NUL stops strtod
  std::uint64_t pos = 0;

  bool at_end() const { return pos >= text.size(); }
  std::uint64_t left() const { return text.size() - pos; }
  unsigned char peek() const { return static_cast<unsigned char>(text[pos]); }
  bool starts_with(const char* literal) const {
    const std::size_t n = std::strlen(literal);
    return left() >= n && text.compare(pos, n, literal) == 0;
  }
};

void skip_whitespace(JsonCursor& c) {
  while (!c.at_end()) {
    const unsigned char b = c.peek();
    if (b != ' ' && b != '\n' && b != '\r' && b != '\t') return;
    ++c.pos;
  }
}

// Four hex digits the way strtoul reads them: the number ends at the first
// byte that is not a digit, so bad digits give a smaller value, never a
// failure. Kept to 32 bits, the width of the Windows C runtime's result.
std::uint32_t hex4(const std::string& text, std::uint64_t pos) {
  char digits[5];
  std::memcpy(digits, text.data() + pos, 4);
  digits[4] = '\0';
  return static_cast<std::uint32_t>(std::strtoul(digits, nullptr, 16));
}

void append_utf8(std::string& out, std::uint32_t cp) {
  auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte & 0xFF)); };
  if (cp <= 0x7F) {
    put(cp);
  } else if (cp <= 0x7FF) {
    put(0xC0 | cp >> 6);
    put(0x80 | (cp & 0x3F));
  } else if (cp <= 0xFFFF) {
    put(0xE0 | cp >> 12);
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | cp >> 18);
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

// \u escape; the cursor stands just past the 'u'.
bool read_code_point(JsonCursor& c, std::string& out) {
  if (c.left() < 4) return false;
  std::uint32_t cp = hex4(c.text, c.pos);
  c.pos += 4;
  // A high surrogate followed by another \u escape combines with it; the
  // second half is not checked to be a low surrogate.
  if ((cp & ~0x3FFu) == 0xD800 && c.left() >= 6 && c.text[c.pos] == '\\' && c.text[c.pos + 1] == 'u') {
    const std::uint32_t low = hex4(c.text, c.pos + 2);
    c.pos += 6;
    cp = cp * 0x400 + low - 0x35FDC00;
  }
  append_utf8(out, cp);
  return true;
}

bool read_string(JsonCursor& c, std::string& out) {
  skip_whitespace(c);
  if (c.at_end() || c.peek() != '"') return false;
  ++c.pos;
  while (!c.at_end()) {
    const char b = c.text[c.pos++];
    if (b == '"') return true;
    if (b != '\\') {
      out.push_back(b);
      continue;
    }
    if (c.at_end()) return false;
    const char e = c.text[c.pos++];
    switch (e) {
      case 'b':
        out.push_back('\x08');
        break;
      case 'f':
        out.push_back('\x0C');
        break;
      case 'n':
        out.push_back('\x0A');
        break;
      case 'r':
        out.push_back('\x0D');
        break;
      case 't':
        out.push_back('\x09');
        break;
      case 'u':
        if (!read_code_point(c, out)) return false;
        break;
      default:
        out.push_back(e);
        break;
    }
  }
  return false;
}

bool read_value(JsonCursor& c, JsonValue& v, int depth);

bool read_array(JsonCursor& c, JsonValue& v, int depth) {
  v.type = JsonType::Array;
  ++c.pos;
  skip_whitespace(c);
  if (!c.at_end() && c.peek() == ']') {
    ++c.pos;
    return true;
  }
  for (;;) {
    JsonValue element;
    if (!read_value(c, element, depth + 1)) return false;
    v.array.push_back(std::move(element));
    skip_whitespace(c);
    if (c.at_end()) return false;
    const unsigned char b = c.peek();
    ++c.pos;
    if (b == ']') return true;
    if (b != ',') return false;
  }
}

bool read_object(JsonCursor& c, JsonValue& v, int depth) {
  v.type = JsonType::Object;
  ++c.pos;
  skip_whitespace(c);
  if (!c.at_end() && c.peek() == '}') {
    ++c.pos;
    return true;
  }
  for (;;) {
    JsonMember member;
    if (!read_string(c, member.key)) return false;
    skip_whitespace(c);
    if (c.at_end() || c.peek() != ':') return false;
    ++c.pos;
    if (!read_value(c, member.value, depth + 1)) return false;
    v.members.push_back(std::move(member));
    skip_whitespace(c);
    if (c.at_end()) return false;
    const unsigned char b = c.peek();
    ++c.pos;
    if (b == '}') return true;
    if (b != ',') return false;
  }
}

// Literals compare bytes only, with no look at the byte that follows; any
// other byte is handed to strtod, which stops at the text's terminating NUL.
bool read_scalar(JsonCursor& c, JsonValue& v) {
  if (c.starts_with("true")) {
    v.type = JsonType::Bool;
    v.boolean = true;
    c.pos += 4;
    return true;
  }
  if (c.starts_with("false")) {
    v.type = JsonType::Bool;
    c.pos += 5;
    return true;
  }
  if (c.starts_with("null")) {
    c.pos += 4;
    return true;
  }
  const char* start = c.text.c_str() + c.pos;
  char* end = nullptr;
  const double number = std::strtod(start, &end);
  if (end == start) return false;
  v.type = JsonType::Number;
  v.number = number;
  c.pos += static_cast<std::uint64_t>(end - start);
  return true;
}

bool read_value(JsonCursor& c, JsonValue& v, int depth) {
  if (depth > kMaxJsonDepth) return false;
  skip_whitespace(c);
  if (c.at_end()) return false;
  switch (c.peek()) {
    case '"':
      v.type = JsonType::String;
      return read_string(c, v.string);
    case '[':
      return read_array(c, v, depth);
    case '{':
      return read_object(c, v, depth);
    default:
      return read_scalar(c, v);
  }
}

}  // namespace

bool parse_json(const std::string& text, JsonValue& out) {
  try {
    JsonCursor cursor{text};
    JsonValue value;
    if (!read_value(cursor, value, 1)) return false;
    out = std::move(value);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

const JsonValue* find_member(const JsonValue& object, const char* key) {
  for (const JsonMember& m : object.members)
    if (m.key == key) return &m.value;
  return nullptr;
}

}  // namespace velmo
