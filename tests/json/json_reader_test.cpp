/*
 * Fixes the exact tolerance of parse_json, which is looser than the JSON standard in several
 * places that callers may come to depend on. A call reads one value from the start of the text,
 * returns whether that worked and fills the JsonValue only on success. The tests go from overall
 * structure through numbers, literals and strings to member order and nesting depth. Most are
 * tables with one input per row, and the failure message shows the row's name or text.
 */
#include "json/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace velmo {
namespace {

using namespace std::string_literals;

struct Case {
  const char* name;
  // A std::string and not a C string, so that the row with a single NUL byte keeps its length of
  // one and does not turn into a second empty text.
  std::string text;
  bool ok;
};

// Reading stops where the first value ends, so "truex" passes at the top level. Inside an array
// the next character must be a comma or a bracket, so [truex] fails.
TEST(JsonReader, AcceptsAndRejectsStructure) {
  const Case cases[] = {
      {"empty", "", false},
      {"only whitespace", " \r\n\t ", false},
      {"vertical tab is not whitespace", "\v", false},
      {"empty array", "[]", true},
      {"empty array with spaces", "[ \n ]", true},
      {"empty object", "{}", true},
      {"empty object with spaces", "{ \t}", true},
      {"trailing bytes ignored", "{\"a\":1} trailing %%% \x01", true},
      {"true then letter at top level", "truex", true},
      {"true then letter in array", "[truex]", false},
      {"comma before ]", "[1,]", false},
      {"comma before }", "{\"a\":1,}", false},
      {"object starting with comma", "{,\"a\":1}", false},
      {"unquoted key", "{a:1}", false},
      {"missing colon", "{\"a\" 1}", false},
      {"missing comma", "[1 2]", false},
      {"unterminated array", "[1,2", false},
      {"unterminated object", "{\"a\":1", false},
      {"unterminated string", "\"abc", false},
      {"escape at end", "\"abc\\", false},
      {"short code point", "\"\\u12", false},
      {"lone minus", "-", false},
      {"lone ] where value is due", "]", false},
      {"stray NUL", "\0"s, false},
      {"raw tab and line feed inside a string", "\"a\tb\nc\"", true},
      {"invalid UTF-8 passes through", "\"\xff\xfe\"", true},
  };
  for (const Case& c : cases) {
    JsonValue v;
    EXPECT_EQ(parse_json(c.text, v), c.ok) << c.name;
  }
}

// Hexadecimal, a leading plus, leading zeros and infinity are accepted because strtod accepts
// them. 1e999 overflows to HUGE_VAL and is not an error.
TEST(JsonReader, NumbersAreWhatStrtodReads) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"+1", 1.0},    {".5", 0.5},         {"5.", 5.0},         {"007", 7.0},
      {"0x10", 16.0}, {"-2.5e3", -2500.0}, {"1e999", HUGE_VAL}, {"-infinity", -HUGE_VAL},
  };
  for (const auto& c : cases) {
    JsonValue v;
    ASSERT_TRUE(parse_json(c.text, v)) << c.text;
    EXPECT_EQ(v.type, JsonType::Number) << c.text;
    EXPECT_EQ(v.number, c.value) << c.text;
  }
  // NaN never equals itself, so it cannot go in the table above and needs isnan.
  JsonValue nan;
  ASSERT_TRUE(parse_json("nan", nan));
  EXPECT_TRUE(std::isnan(nan.number));
}

TEST(JsonReader, LiteralsAndFailureLeaveValueAlone) {
  JsonValue v;
  ASSERT_TRUE(parse_json("[true,false,null]", v));
  ASSERT_EQ(v.array.size(), 3u);
  EXPECT_EQ(v.array[0].type, JsonType::Bool);
  EXPECT_TRUE(v.array[0].boolean);
  EXPECT_EQ(v.array[1].type, JsonType::Bool);
  EXPECT_FALSE(v.array[1].boolean);
  EXPECT_EQ(v.array[2].type, JsonType::Null);

  JsonValue kept;
  // "[1," breaks only after one element has been read. The marker 42 and the Null type must
  // survive, so a partly built array may not reach the caller's value.
  kept.number = 42;
  EXPECT_FALSE(parse_json("[1,", kept));
  EXPECT_EQ(kept.type, JsonType::Null);
  EXPECT_EQ(kept.number, 42);
}

TEST(JsonReader, StringEscapes) {
  const struct {
    const char* name;
    std::string text;
    std::string bytes;
  } cases[] = {
      {"simple escapes", R"("\b\f\n\r\t")", "\x08\x0C\n\r\t"},
      {"quote backslash solidus", R"("\"\\\/")", "\"\\/"},
      {"unknown escape appends itself", R"("\q")", "q"},
      {"two-byte code point", R"("\u00e9")", "\xC3\xA9"},
      {"three-byte code point", R"("\u20AC")", "\xE2\x82\xAC"},
      {"surrogate pair", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {"lone high surrogate", R"("\uD83D")", "\xED\xA0\xBD"},
      {"lone high surrogate then text", R"("\uD83Dab")",
       "\xED\xA0\xBD"
       "ab"},
      {"lone low surrogate", R"("\uDE00")", "\xED\xB8\x80"},
      {"bad hex digits stop the number", R"("\u12gh")", "\x12"},
      {"no leading digit gives zero", R"("\uzzzz")", "\0"s},
      {"code point zero stays in the text", R"("a\u0000b")", "a\0b"s},
  };
  for (const auto& c : cases) {
    JsonValue v;
    ASSERT_TRUE(parse_json(c.text, v)) << c.name;
    EXPECT_EQ(v.type, JsonType::String) << c.name;
    EXPECT_EQ(v.string, c.bytes) << c.name;
  }
}

TEST(JsonReader, ObjectsKeepEveryMemberInOrder) {
  JsonValue v;
  ASSERT_TRUE(parse_json(R"( { "k" : 1 , "x":[] , "k":2 } )", v));
  ASSERT_EQ(v.type, JsonType::Object);
  ASSERT_EQ(v.members.size(), 3u);
  EXPECT_EQ(v.members[0].key, "k");
  EXPECT_EQ(v.members[0].value.number, 1);
  EXPECT_EQ(v.members[2].key, "k");
  EXPECT_EQ(v.members[2].value.number, 2);
  // With a repeated key find_member returns the first member, although the later one is kept in
  // the list as well.
  EXPECT_EQ(find_member(v, "k")->number, 1);
  EXPECT_EQ(find_member(v, "missing"), nullptr);
}

// A depth of exactly kMaxJsonDepth is allowed and one more is refused. The 200,000 levels must
// fail through that limit, because a parser that recursed once per bracket could exhaust the stack
// first.
TEST(JsonReader, DepthIsBounded) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  JsonValue v;
  EXPECT_TRUE(parse_json(nested(kMaxJsonDepth), v));
  EXPECT_FALSE(parse_json(nested(kMaxJsonDepth + 1), v));
  EXPECT_FALSE(parse_json(std::string(200000, '['), v));
  EXPECT_FALSE(parse_json(nested(200000), v));
}

}  // namespace
}  // namespace velmo
