// The JSON string and number writers, byte for byte.
#include "json/json_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace velmo {
namespace {

// Numbers carry at most 15 significant digits, so a third ends after fifteen 3s and 1e15 is the
// first power of ten to switch to an exponent. JSON has no infinity or NaN, so those become 0 and
// the output stays parseable.
TEST(JsonWriter, NumberTexts) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {12.0, "12"},
      {-3.0, "-3"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333333333333"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1e+15"},
      {-1e15, "-1e+15"},
      {123456789.125, "123456789.125"},
      {2.5e-7, "2.5e-07"},
      {static_cast<double>(23.7f), "23.7000007629395"},
      {std::numeric_limits<double>::infinity(), "0"},
      {-std::numeric_limits<double>::infinity(), "0"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::max(), "1.79769313486232e+308"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_number(c.value), c.text) << c.text;
}

TEST(JsonWriter, QuotedTexts) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"", R"("")"},
      {"cam1/a.mov", R"("cam1/a.mov")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\shoot\\a.mov", R"("C:\\shoot\\a.mov")"},
      {"a\tb\nc\rd", R"("a\tb\nc\rd")"},
      {std::string("\x01\x0c\x1f", 3), R"("\u0001\u000c\u001f")"},
      {std::string("nul\0in", 6), R"("nul\u0000in")"},
      {"\x7f", "\"\x7f\""},
      {"Caf\xc3\xa9 \xe2\x82\xac", "\"Caf\xc3\xa9 \xe2\x82\xac\""},
      {"\xff\xfe", "\"\xff\xfe\""},  // bytes that are not UTF-8 pass too
  };
  for (const auto& c : cases) EXPECT_EQ(json_quote(c.text), c.quoted) << c.quoted;
}

}  // namespace
}  // namespace velmo
