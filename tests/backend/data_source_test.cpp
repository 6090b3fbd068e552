// The JSON form of the `source` argument.
#include <gtest/gtest.h>

#include "lib/bridge/args.h"

namespace {

using portfolio_core::db::DataSource;
using wendle_finance_lib::Json;
using wendle_finance_lib::bridge::Args;
using wendle_finance_lib::bridge::decode_data_source;
using wendle_finance_lib::bridge::Source;

// Each case gives JSON text and either the value it decodes to or the exact error. A name decodes
// both as a string and as a one-key map whose value is null, and names must match case exactly.
TEST(DataSourceJson, DecodesEveryForm) {
  struct Case {
    const char* json;
    std::optional<DataSource> value;  // when it decodes
    const char* error = nullptr;      // the reason otherwise
  } cases[] = {
      {R"("Demo")", DataSource::Demo},
      {R"("Portfolio")", DataSource::Portfolio},
      {R"({"Demo": null})", DataSource::Demo},
      {R"({"Portfolio": null})", DataSource::Portfolio},
      {R"("demo")", {}, "unknown variant `demo`, expected `Demo` or `Portfolio`"},
      {R"("")", {}, "unknown variant ``, expected `Demo` or `Portfolio`"},
      {R"({"Demo": 1})", {}, "invalid type: integer `1`, expected unit variant"},
      {R"({"Other": null})", {}, "unknown variant `Other`, expected `Demo` or `Portfolio`"},
      {R"({})", {}, "invalid type: map, expected map with a single key"},
      {R"({"Demo": null, "Portfolio": null})", {}, "invalid type: map, expected map with a single key"},
      {R"(1)", {}, "invalid type: integer `1`, expected enum DataSource"},
      {R"(true)", {}, "invalid type: boolean `true`, expected enum DataSource"},
      {R"([])", {}, "invalid type: sequence, expected enum DataSource"},
  };
  for (const Case& c : cases) {
    auto r = decode_data_source(Json::parse(c.json));
    // A case with an error set must fail with that message; any other case must decode to its
    // value.
    if (c.error) {
      ASSERT_FALSE(r) << c.json;
      EXPECT_EQ(r.error(), c.error) << c.json;
    } else {
      ASSERT_TRUE(r) << c.json << ": " << r.error();
      EXPECT_EQ(*r, *c.value) << c.json;
    }
  }
}

// An absent key and a null value both decode to no source rather than to an error.
TEST(DataSourceJson, AbsentOrNullIsNoSourceAndErrorsNameTheKey) {
  for (const char* payload : {R"({})", R"({"source": null})"}) {
    auto r = Source{}.decode(Args("init_database", Json::parse(payload)));
    ASSERT_TRUE(r) << payload;
    EXPECT_FALSE(r->has_value()) << payload;
  }
  // A bad value gives the same decoder error as the lowercase case above, with the key name and
  // the command name put in front.
  auto bad = Source{}.decode(Args("init_database", Json::parse(R"({"source": "demo"})")));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(),
            "invalid args `source` for command `init_database`: unknown variant `demo`, expected `Demo` or "
            "`Portfolio`");
}

}  // namespace
