/*
 * Checks which JSON texts are accepted as a sync request and which values come out of them. The
 * tests go through read, which passes the parser's verdict and the root value on to
 * parse_sync_request, so broken syntax and a wrong shape both end as an empty optional. A refusal
 * concerns the whole request, while a member of the wrong kind inside a valid shape turns into an
 * empty text, zero or false. Where a name occurs twice, the first one counts.
 */
#include "engine/sync_request_reader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmo {
namespace {

// The parser's result is passed on instead of returning early, so that refusing unparsed text is
// tested as part of parse_sync_request.
std::optional<SyncRequest> read(const std::string& text) {
  JsonValue root;
  const bool parsed = parse_json(text, root);
  return parse_sync_request(parsed, root);
}

const char kClip[] = R"({"id":"a","path":"p","device":"d"})";

TEST(SyncRequest, RejectsExactlyTheListedShapes) {
  // clips must be present, yet as an object or string it just counts as having no clips. -1e39
  // fits a double but not minScore's float, while 3.4028234663852886e38 is the largest float and
  // passes.
  const struct {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"not JSON", "{", false},
      {"root is an array", "[]", false},
      {"root is a string", "\"clips\"", false},
      {"root is a number", "7", false},
      {"no clips member", R"({"clip":[]})", false},
      {"clip without device", R"({"clips":[{"id":"a","path":"p"}]})", false},
      {"clip given as a string", R"({"clips":["a"]})", false},
      {"clip given as an empty object", R"({"clips":[{}]})", false},
      {"bad clip after a good one", std::string(R"({"clips":[)") + kClip + R"(,{"id":"b"}]})", false},
      {"empty clips array", R"({"clips":[]})", true},
      {"clips as an object", R"({"clips":{"id":"a"}})", true},
      {"clips as a string", R"({"clips":"x"})", true},
      {"infinite minScore", R"({"clips":[],"options":{"minScore":1e999}})", false},
      {"minScore beyond the float range", R"({"clips":[],"options":{"minScore":-1e39}})", false},
      {"infinite overlapTolerance", R"({"clips":[],"options":{"overlapTolerance":-1e999}})", false},
      {"infinite joinRatio", R"({"clips":[],"options":{"joinRatio":1e999}})", false},
      {"infinite sessionGap", R"({"clips":[],"options":{"sessionGap":1e999}})", false},
      {"infinite later duplicate is ignored", R"({"clips":[],"options":{"sessionGap":5,"sessionGap":1e999}})",
       true},
      {"largest float minScore", R"({"clips":[],"options":{"minScore":3.4028234663852886e38}})", true},
      {"extra keys everywhere",
       R"({"x":1,"clips":[{"id":"a","path":"p","device":"d","z":0}],"options":{"q":1}})", true},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text).has_value(), c.ok) << c.name;
}

TEST(SyncRequest, ClipsKeepRequestOrderAndFirstMemberWins) {
  const auto r = read(R"({"clips":[{"id":7,"path":"a.wav","device":"cam","path":"b.wav"},)"
                      R"({"id":"x","path":"a.wav","device":null}]})");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->clips.size(), 2u);
  EXPECT_EQ(r->clips[0].id, "");  // a number reads as an empty text
  EXPECT_EQ(r->clips[0].path, "a.wav");
  EXPECT_EQ(r->clips[0].device, "cam");
  EXPECT_EQ(r->clips[1].id, "x");
  EXPECT_EQ(r->clips[1].path, "a.wav");  // same path twice: two clips
  EXPECT_EQ(r->clips[1].device, "");
}

TEST(SyncRequest, OptionDefaultsAndOverrides) {
  // An array for options is treated as if no options were given.
  const auto defaults = read(std::string(R"({"clips":[)") + kClip + R"(],"options":[1,2]})");
  ASSERT_TRUE(defaults);
  const SyncOptions& d = defaults->options;
  EXPECT_EQ(d.minScore, 15.0f);
  EXPECT_EQ(d.overlapTolerance, 1.0);
  EXPECT_TRUE(d.placeUnsyncedByTime);
  // This is 0.35 rounded to a float and widened again; a default kept in double precision would
  // fail here.
  EXPECT_EQ(static_cast<double>(d.joinRatio), 0.3499999940395355);
  EXPECT_EQ(d.sessionGap, 30.0);
  EXPECT_FALSE(d.refine);

  const auto set = read(R"({"clips":[],"options":{"minScore":20.5,"minScore":99,"overlapTolerance":-2,)"
                        R"("placeUnsyncedByTime":false,"joinRatio":0.35,"sessionGap":1e300}})");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->options.minScore, 20.5f);
  EXPECT_EQ(set->options.overlapTolerance, -2.0);
  EXPECT_FALSE(set->options.placeUnsyncedByTime);
  EXPECT_EQ(set->options.joinRatio, d.joinRatio);
  EXPECT_EQ(set->options.sessionGap, 1e300);

  // A present option of the wrong kind doesn't fall back to its default: minScore "20" gives 0,
  // neither 15 nor 20.
  const auto kinds =
      read(R"({"clips":[],"options":{"minScore":"20","placeUnsyncedByTime":1,"sessionGap":null}})");
  ASSERT_TRUE(kinds);
  EXPECT_EQ(kinds->options.minScore, 0.0f);
  EXPECT_FALSE(kinds->options.placeUnsyncedByTime);
  EXPECT_EQ(kinds->options.sessionGap, 0.0);
}

TEST(SyncRequest, RefineIsOnOnlyForTrue) {
  const struct {
    const char* value;
    bool refine;
  } cases[] = {{"true", true}, {"false", false}, {"1", false}, {"\"true\"", false}, {"null", false}};
  for (const auto& c : cases) {
    // The second refine is true in every case, so a false result shows that the first one decided.
    const auto r = read(std::string(R"({"clips":[],"options":{"refine":)") + c.value + R"(,"refine":true}})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->options.refine, c.refine) << c.value;
  }
}

}  // namespace
}  // namespace velmo
