// Argument decoding and reply writing of the command bridge.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lib/bridge/args.h"
#include "lib/bridge/command.h"
#include "lib/bridge/json.h"

namespace wendle_finance_lib::bridge {
namespace {

// Decodes `key` of `payload` as `kind`; the value as JSON text, or the error.
template <typename Kind>
std::string decode_one(const Json& payload, Kind kind) {
  // The Args object is built without the bytes flag, so only the JSON decoding paths run, and its
  // command name `cmd_x` appears in every error prefix the table expects.
  Args args("cmd_x", payload);
  auto r = kind.decode(args);
  // Errors are prefixed with "ERR " so the table below can tell an error from a decoded value by
  // prefix alone.
  if (!r) return "ERR " + r.error();
  Json out;
  // This branch has to come before the generic optional branch. The Source kind yields an optional
  // DataSource, which is turned into the texts "none", "Demo" or "Portfolio" here rather than
  // handed to Json.
  if constexpr (std::is_same_v<typename Kind::type, std::optional<portfolio_core::db::DataSource>>) {
    out = !r->has_value() ? "none" : (**r == portfolio_core::db::DataSource::Demo ? "Demo" : "Portfolio");
  } else if constexpr (requires { r->has_value(); }) {
    // Every other optional kind maps an absent value to JSON null. This is why OptText on a `{}`
    // or a non-object payload compares as "null".
    out = r->has_value() ? Json(**r) : Json(nullptr);
  } else {
    out = *r;
  }
  // The value is compared as compact JSON text. For example, an F64 decode of the integer 100 is
  // written as "100.0".
  return write_json(out);
}

// No kind coerces another JSON type. A float is refused as an integer even when it is whole (7.0,
// 1e3). A required kind treats null as a type error, while an optional kind treats null as absent.
TEST(BridgeArgs, EachKindAcceptsOnlyItsJsonForm) {
  const std::string pre = "ERR invalid args `k` for command `cmd_x`: ";
  const std::string missing = pre + "command cmd_x missing required key k";
  struct Case {
    const char* payload;
    // The capture-less lambdas above convert to this plain function pointer, which lets one table
    // mix every kind.
    std::string (*decode)(const Json&);
    std::string expected;  // JSON text of the value, or prefix of the error ("ERR ...")
  };
  auto text = [](const Json& p) { return decode_one(p, Text{"k"}); };
  auto opt_text = [](const Json& p) { return decode_one(p, OptText{"k"}); };
  auto i64 = [](const Json& p) { return decode_one(p, I64{"k"}); };
  auto opt_i64 = [](const Json& p) { return decode_one(p, OptI64{"k"}); };
  auto opt_i32 = [](const Json& p) { return decode_one(p, OptI32{"k"}); };
  auto f64 = [](const Json& p) { return decode_one(p, F64{"k"}); };
  auto boolean = [](const Json& p) { return decode_one(p, Bool{"k"}); };
  auto list = [](const Json& p) { return decode_one(p, TextList{"k"}); };
  auto source = [](const Json& p) { return decode_one(p, Source{"k"}); };
  // The integer bounds are exact. For I64, -9223372036854775808 and 9223372036854775807 pass, but
  // one past the maximum is "invalid value" rather than a type error. OptI32 likewise takes
  // 2147483647 and refuses 2147483648.
  const Case cases[] = {
      {R"({"k":"a b "})", text, R"("a b ")"},
      {R"({"k":""})", text, R"("")"},
      {R"({"k":"\u00e9\n"})", text, "\"\xC3\xA9\\n\""},
      {R"({})", text, missing},
      {R"({"K":"x"})", text, missing},
      {R"([])", text, missing},
      {R"({"k":null})", text, pre + "invalid type: null, expected a string"},
      {R"({"k":5})", text, pre + "invalid type: integer `5`, expected a string"},
      {R"({"k":null})", opt_text, "null"},
      {R"({})", opt_text, "null"},
      {R"(5)", opt_text, "null"},
      {R"({"k":""})", opt_text, R"("")"},
      {R"({"k":7})", i64, "7"},
      {R"({"k":-0})", i64, "0"},
      {R"({"k":-9223372036854775808})", i64, "-9223372036854775808"},
      {R"({"k":9223372036854775807})", i64, "9223372036854775807"},
      {R"({"k":9223372036854775808})", i64, pre + "invalid value"},
      {R"({"k":7.0})", i64, pre + "invalid type: floating point `7.0`"},
      {R"({"k":1e3})", i64, pre + "invalid type: floating point"},
      {R"({"k":"7"})", i64, pre + "invalid type: string \"7\""},
      {R"({"k":null})", i64, pre + "invalid type: null"},
      {R"({"k":null})", opt_i64, "null"},
      {R"({"k":12})", opt_i64, "12"},
      {R"({"k":-5})", opt_i32, "-5"},
      {R"({"k":2147483647})", opt_i32, "2147483647"},
      {R"({"k":-2147483648})", opt_i32, "-2147483648"},
      {R"({"k":2147483648})", opt_i32, pre + "invalid value: integer `2147483648`"},
      {R"({"k":-2147483649})", opt_i32, pre + "invalid value"},
      {R"({"k":3.5})", opt_i32, pre + "invalid type: floating point"},
      {R"({})", opt_i32, "null"},
      {R"({"k":100})", f64, "100.0"},
      {R"({"k":0.1})", f64, "0.1"},
      {R"({"k":"100"})", f64, pre + "invalid type: string"},
      {R"({"k":true})", boolean, "true"},
      {R"({"k":1})", boolean, pre + "invalid type: integer `1`"},
      {R"({"k":"true"})", boolean, pre + "invalid type: string"},
      {R"({"k":[]})", list, "[]"},
      {R"({"k":["a","b"]})", list, R"(["a","b"])"},
      {R"({"k":["a",1]})", list, pre + "invalid type: integer `1`, expected a string"},
      {R"({"k":null})", list, pre + "invalid type: null"},
      {R"({"k":"Demo"})", source, R"("Demo")"},
      {R"({"k":"Portfolio"})", source, R"("Portfolio")"},
      {R"({"k":null})", source, R"("none")"},
      {R"({})", source, R"("none")"},
      {R"({"k":"demo"})", source, pre + "unknown variant `demo`, expected `Demo` or `Portfolio`"},
      {R"({"k":1})", source, pre + "invalid type"},
  };
  for (const Case& c : cases) {
    std::string got = c.decode(Json::parse(c.payload));
    // `rfind(x, 0) == 0` is a starts-with test. Expected errors are prefixes, so a case can stop
    // after the part it cares about, such as "invalid type: floating point".
    if (c.expected.rfind("ERR ", 0) == 0) {
      // If `got` is shorter than the expected prefix, substr returns the whole of it and the
      // comparison fails with the full text in the message.
      EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.payload << " gave " << got;
    } else {
      EXPECT_EQ(got, c.expected) << c.payload;
    }
  }
}

TEST(BridgeArgs, BytesPayloadIsRefusedForEveryJsonKind) {
  // The payload is JSON null, and the third argument marks the call as carrying a bytes payload.
  Args bytes("cmd_x", Json(nullptr), true);
  const std::string reason =
      "invalid args `k` for command `cmd_x`: command cmd_x expected a value for key k but the IPC call used "
      "a "
      "bytes payload";
  EXPECT_EQ(Text{"k"}.decode(bytes).error(), reason);
  // An optional kind gives the same refusal as a required one: a bytes payload is not read as an
  // absent key.
  EXPECT_EQ(OptText{"k"}.decode(bytes).error(), reason);
  EXPECT_EQ(Source{"k"}.decode(bytes).error(), reason);
}

TEST(BridgeArgs, FirstFailingKeyWinsAndExtraKeysAreIgnored) {
  struct Case {
    const char* payload;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"name":5})",
       "invalid args `sleeveId` for command `cmd_x`: command cmd_x missing required key sleeveId"},
      {R"({"sleeveId":"s","name":5,"role":7})",
       "invalid args `name` for command `cmd_x`: invalid type: integer `5`, expected a string"},
      {R"({"sleeveId":"s","name":"n","extra":[1,2],"source":"Demo"})", R"(["s","n",null,true])"},
  };
  for (const Case& c : cases) {
    Args args("cmd_x", Json::parse(c.payload));
    // The keys are decoded in argument order, and the first failure is the one reported. The first
    // payload names a missing sleeveId even though its name is also wrong, and the second reports
    // name rather than role. Unknown keys such as "extra" are ignored.
    auto r = decode_all(args, Text{"sleeveId"}, Text{"name"}, OptText{"role"}, Source{});
    std::string got = r ? "" : r.error();
    if (r) {
      const auto& [id, name, role, source] = *r;
      got = write_json(
          Json::array({id, name, role ? Json(*role) : Json(nullptr), portfolio_core::db::is_demo(source)}));
    }
    EXPECT_EQ(got, c.expected) << c.payload;
  }
}

TEST(BridgeReplies, CompactOrderedAndSafeJson) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Json record = Json::object();
  record["z_first"] = 1;
  record["a_second"] = nullptr;
  // 0.0/1.0 is positive zero and is written "0.0", while the -0.0 case keeps its sign.
  record["pct"] = 0.0 / 1.0;
  struct Case {
    Json value;
    std::string expected;
  };
  const Case cases[] = {
      {100.0, "100.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-0.0, "-0.0"},
      {1e21, "1e+21"},
      {nan, "null"},
      {inf, "null"},
      {-inf, "null"},
      {int64_t{-42}, "-42"},
      {Json::array(), "[]"},
      {record, R"({"z_first":1,"a_second":null,"pct":0.0})"},
      {"a/b \"q\" \\ \x01 \xC3\xA9", "\"a/b \\\"q\\\" \\\\ \\u0001 \xC3\xA9\""},
      {"bad \xFF utf8", "\"bad \xEF\xBF\xBD utf8\""},
  };
  for (const Case& c : cases) EXPECT_EQ(write_json(c.value), c.expected);
  // Doubles read back to the same value.
  for (double d : {0.1, 1.0 / 3.0, 123456.789, 5e-324, 1.7976931348623157e308}) {
    // Each double is written with enough digits to parse back exactly, including the smallest
    // subnormal and the largest finite value.
    EXPECT_EQ(Json::parse(write_json(d)).get<double>(), d);
  }
}

TEST(BridgeReplies, ResultsBecomeAnswers) {
  using error::AppResult;
  using error::Error;
  // to_answer maps a void success to null, a value to its Json, and an error to its display text.
  // It does so for AppResult and for a plain Result<void, std::string> alike.
  EXPECT_EQ(*to_answer(AppResult<void>()), Json(nullptr));
  EXPECT_EQ(*to_answer(AppResult<int64_t>(int64_t{42})), Json(42));
  EXPECT_EQ(to_answer(AppResult<int64_t>(portfolio_core::fail(Error::demo_read_only()))).error(),
            "demo portfolio is read-only");
  EXPECT_EQ(to_answer(portfolio_core::Result<void, std::string>(portfolio_core::fail(std::string("plain"))))
                .error(),
            "plain");
}

}  // namespace
}  // namespace wendle_finance_lib::bridge
