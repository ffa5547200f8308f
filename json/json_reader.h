// A small recursive-descent JSON reader for the sync request.
//
// Strict about structure (brackets, colons, commas, quoted keys), lenient
// about numbers (whatever strtod accepts), escapes (\u digits through
// strtoul, lone surrogates written as three bytes) and whatever follows the
// first complete value (ignored). No UTF-8 check: bytes pass through.
// Nesting deeper than kMaxJsonDepth fails like any other malformed input.
//
//   JsonValue root;
//   if (parse_json(text, root)) use(root.members);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmo {

enum class JsonType : std::int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

struct JsonMember;

// Every value carries all fields; only the one of its kind is filled, the
// others keep their starting values (false, 0.0, empty).
struct JsonValue {
  JsonType type = JsonType::Null;
  bool boolean = false;
  double number = 0.0;
  std::string string;
  std::vector<JsonValue> array;
  std::vector<JsonMember> members;  // input order, repeated keys kept
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// A request nests three levels; hostile input must not exhaust the stack.
inline constexpr int kMaxJsonDepth = 256;

// Reads one value from the start of text (after optional whitespace). On
// success the value replaces out; on any failure out is left as it was.
bool parse_json(const std::string& text, JsonValue& out);

// The first member with this key, or nullptr.
const JsonValue* find_member(const JsonValue& object, const char* key);

}  // namespace velmo
