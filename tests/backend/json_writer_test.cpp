// JSON text written directly must be byte for byte what write_json writes for
// the equivalent tree, and ready text must travel through an Answer as it is.
#include "util/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "lib/bridge/command.h"
#include "lib/bridge/json.h"

namespace {

using portfolio_core::util::JsonText;
using portfolio_core::util::JsonWriter;
using wendle_finance_lib::Json;
using wendle_finance_lib::write_json;

// Runs the given calls on a new JsonWriter and returns the text that finish yields; finish is
// called on an rvalue, so the writer is not used after it.
std::string written(const std::function<void(JsonWriter&)>& write) {
  JsonWriter w;
  write(w);
  return std::move(w).finish().text;
}

// The writer's text for each double must equal write_json of a Json tree holding that double, over
// fixed edge values, random bit patterns, scaled whole numbers and dense runs of cents and
// ten-thousandths.
TEST(JsonWriter, NumbersAreWrittenAsTheTreeWritesThem) {
  // The fixed list holds both zeros, the smallest denormal, a value near the smallest normal, the
  // largest finite magnitudes, NaN and both infinities, and values such as 1e15, 1e16, 1e21 and
  // 1e-7 on either side of a change of written form.
  std::vector<double> doubles = {0.1,
                                 5.0,
                                 -0.0,
                                 0.0,
                                 1e21,
                                 1e-7,
                                 123456789012345680.0,
                                 0.30000000000000004,
                                 1e15,
                                 1e16,
                                 -2.5e-5,
                                 std::numeric_limits<double>::denorm_min(),
                                 2.225073858507201e-308,
                                 std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::lowest(),
                                 std::nan(""),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()};
  // Arbitrary bit patterns reach the digit generation's rarer paths; whole
  // numbers and numbers of cents or ten-thousandths (prices, amounts,
  // quantities) its common ones, up to and
  // past the sizes where their text changes form.
  std::mt19937_64 bits(20261216);
  // The seeded generator yields the same 20,000 patterns on every run, so a failure repeats.
  for (int i = 0; i < 20000; ++i) {
    uint64_t b = bits();
    double d;
    // memcpy reinterprets the 64 bits as a double without breaking aliasing rules.
    std::memcpy(&d, &b, sizeof d);
    doubles.push_back(d);
  }
  // 9007199254740992.0 is 2^53, the size up to which every whole number is exact in a double.
  const double limits[] = {1e3, 1e9, 1e12, 1e15, 1e16, 9007199254740992.0, 1e18};
  for (double limit : limits) {
    for (int i = 0; i < 5000; ++i) {
      // bits() >> 11 keeps 53 random bits, and ldexp by -53 makes a fraction in [0, 1); times the
      // limit and floored it is a whole number below it, e.g. a fraction of 0.25 with limit 1e3
      // gives 250.
      const double whole = std::floor(std::ldexp(static_cast<double>(bits() >> 11), -53) * limit);
      // Odd steps negate, so both signs are met; dividing by 100 and 10000 gives cents and
      // ten-thousandths, and nextafter adds the neighbouring double toward zero or toward
      // infinity.
      doubles.push_back(i % 2 ? whole : -whole);
      doubles.push_back((i % 2 ? whole : -whole) / 100);
      doubles.push_back(whole / 10);
      doubles.push_back(std::nextafter(whole / 100, 0.0));
      doubles.push_back((i % 2 ? whole : -whole) / 10000);
      doubles.push_back(whole / 1000);
      doubles.push_back(std::nextafter(whole / 10000, INFINITY));
    }
    // Each limit and the double just below it, whole and as cents and ten-thousandths, so the edge
    // of each range is met exactly.
    doubles.push_back(limit);
    doubles.push_back(std::nextafter(limit, 0.0));
    doubles.push_back(limit / 100);
    doubles.push_back(std::nextafter(limit, 0.0) / 100);
    doubles.push_back(limit / 10000);
    doubles.push_back(std::nextafter(limit, 0.0) / 10000);
  }
  // Typical prices, amounts and quantities, each with its negative.
  for (double d : {0.01,     0.05,     0.1,      0.5,          0.99,           1.01,    19.99,
                   89867.58, 33017.4,  -1050.25, 999999999.99, 0.0001,         0.0005,  0.0501,
                   0.001,    475.4898, 18.1271,  99999.9999,   999999999.9999, 0.00015, 1e-5}) {
    doubles.push_back(d);
    doubles.push_back(-d);
  }
  // Every number of cents and of ten-thousandths in a dense run, so every
  // place a decimal can take in its double's interval is met, near a power
  // of two too.
  for (int64_t units = 1; units <= 200000; ++units) {
    // Units 1 to 200,000 give 0.01 to 2000.00 and -0.0001 to -20.0000; adding 52328800 gives
    // 523288.01 to 525288.00, which spans 2^19 = 524288.
    doubles.push_back(static_cast<double>(units) / 100);
    doubles.push_back(-static_cast<double>(units) / 10000);
    doubles.push_back(static_cast<double>(units + 52328800) / 100);  // across 2^19
  }
  // ASSERT stops at the first mismatch, so one bad number does not produce hundreds of thousands
  // of failures; the failing double is printed.
  for (double d : doubles) {
    ASSERT_EQ(written([&](JsonWriter& w) { w.value(d); }), write_json(Json(d))) << d;
  }

  // The int64 extremes are included; min has no positive counterpart in int64.
  const int64_t integers[] = {
      0, -1, 1, 42, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  for (int64_t n : integers) EXPECT_EQ(written([&](JsonWriter& w) { w.value(n); }), write_json(Json(n)));
  // A plain int argument must come out as bare digits, with no fraction or exponent.
  EXPECT_EQ(written([](JsonWriter& w) { w.value(-7); }), "-7");
}

TEST(JsonWriter, TextsAreEscapedAsTheTreeEscapesThem) {
  // The length 10 keeps the NUL and the bytes after it, which the const char* constructor would
  // cut off at the NUL.
  const std::string texts[] = {
      "",
      "plain",
      "say \"hi\"",
      "back\\slash",
      std::string("nul\0inside", 10),
      "\x01\x1f\b\f\n\r\t",
      "del\x7f",
      "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC2\xB7",  // é € 😀 ·
      "\xFF",
      "cut \xC3",
      "cut \xE2\x82",
      "\xC0\xAF",          // overlong '/'
      "\xE0\x80\xAF",      // overlong
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\x80 lone continuation",
      "mixed \xC3\xA9\xFF\"\n",
  };
  for (const std::string& t : texts) {
    // Failures print the text escaped, so the bytes that broke are visible.
    SCOPED_TRACE(testing::PrintToString(t));
    EXPECT_EQ(written([&](JsonWriter& w) { w.value(t); }), write_json(Json(t)));
    // The same text is also written as both key and value of a one-member object, so key escaping
    // is checked as well as value escaping.
    Json tree = Json::object();
    tree[t] = t;
    EXPECT_EQ(written([&](JsonWriter& w) {
                w.begin_object();
                w.key(t);
                w.value(std::string_view(t));
                w.end_object();
              }),
              write_json(tree));
  }
}

TEST(JsonWriter, NestingOptionalsAndTreesMatchTheTree) {
  struct Case {
    const char* name;
    std::function<void(JsonWriter&)> write;
    Json tree;
  };
  // An empty optional must be written as null and a present one as its value.
  const std::optional<double> no_number;
  const std::optional<std::string> some_text = "x";
  const std::optional<int64_t> some_count = 3;
  const Case cases[] = {
      {"empty object",
       [](JsonWriter& w) {
         w.begin_object();
         w.end_object();
       },
       Json::object()},
      {"empty array",
       [](JsonWriter& w) {
         w.begin_array();
         w.end_array();
       },
       Json::array()},
      {"scalars",
       [](JsonWriter& w) {
         w.begin_array();
         w.value(true);
         w.value(false);
         w.null();
         w.value("c");
         w.value(2.0);
         w.end_array();
       },
       Json::array({true, false, nullptr, "c", 2.0})},
      {"nested",
       [](JsonWriter& w) {
         w.begin_object();
         w.key("a");
         w.begin_array();
         w.begin_object();
         w.end_object();
         w.begin_array();
         w.end_array();
         w.begin_object();
         w.key("b");
         w.value(int64_t{1});
         w.key("c");
         w.begin_object();
         w.key("d");
         w.begin_array();
         w.value(0.5);
         w.end_array();
         w.end_object();
         w.end_object();
         w.end_array();
         w.key("e");
         w.value("f");
         w.end_object();
       },
       Json::parse(R"({"a":[{},[],{"b":1,"c":{"d":[0.5]}}],"e":"f"})")},
      {"optionals",
       [&](JsonWriter& w) {
         w.begin_object();
         w.key("none");
         w.value(no_number);
         w.key("text");
         w.value(some_text);
         w.key("count");
         w.value(some_count);
         w.end_object();
       },
       Json{{"none", nullptr}, {"text", "x"}, {"count", 3}}},
      {"trees among values",
       [](JsonWriter& w) {
         w.begin_array();
         w.value(1);
         // json() embeds a whole tree, here with a byte that is not UTF-8, and it must be written
         // as the tree's own dump writes it.
         w.json(Json{{"k", "\xFF"}, {"n", 1.5}, {"l", Json::array()}});
         w.json(Json(nullptr));
         w.end_array();
       },
       Json::array({1, Json{{"k", "\xFF"}, {"n", 1.5}, {"l", Json::array()}}, nullptr})},
      {"texts written before, among values and as members",
       [](JsonWriter& w) {
         w.begin_array();
         // raw_value takes text already in JSON form as it is; the writer only places the
         // separators around it, so this string ends up in the tree as a"b.
         w.raw_value("\"a\\\"b\"");
         w.begin_object();
         w.key("n");
         w.raw_value("1.5");
         w.key("t");
         w.raw_value("\"x\"");
         w.end_object();
         w.raw_value("null");
         w.end_array();
       },
       Json::array({"a\"b", Json{{"n", 1.5}, {"t", "x"}}, nullptr})},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.write), write_json(c.tree)) << c.name;
}

// A JsonText result becomes an Answer through to_answer and is marked as ready text: write_json
// and append_json emit it unchanged and json_tree parses it into its tree.
TEST(ReadyJson, TravelsThroughAnAnswerAndIsWrittenAsItIs) {
  using namespace wendle_finance_lib;
  const std::string text = R"([{"a":1.0,"b":"\u0001"}])";
  auto answer = bridge::to_answer(error::AppResult<JsonText>(JsonText{text}));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(is_ready_json(*answer));
  EXPECT_EQ(write_json(*answer), text);
  std::string envelope = "{\"reply\":";
  append_json(envelope, *answer);
  EXPECT_EQ(envelope, "{\"reply\":" + text);
  EXPECT_EQ(json_tree(*answer), Json::parse(text));

  // Other values, binary ones of another kind included, are not ready text.
  const Json others[] = {Json("[1]"), Json::array({1}), Json::binary({1, 2}), Json::binary({1, 2}, 7)};
  for (const Json& v : others) {
    EXPECT_FALSE(is_ready_json(v)) << v.dump();
    EXPECT_EQ(json_tree(v), v);
    std::string out = "x";
    append_json(out, v);
    EXPECT_EQ(out, std::string("x").append(write_json(v)));
  }
}

}  // namespace
