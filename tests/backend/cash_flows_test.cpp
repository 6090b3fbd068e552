// The cash-flow ledger end to end: manual flows and their fingerprints, the
// duplicate rule, the performance flag, deletion and the listing bounds.
#include <gtest/gtest.h>

#include <string>

#include "sql_seed.h"
#include "support/app_fixture.h"

namespace {

using wendle_test::AppFixture;
using wendle_test::exec;
using wendle_test::Json;
using wendle_test::scalar;
using wendle_test::text;

// This reads the stored fingerprint of one flow by id. The id is numeric, so it is spliced into
// the SQL directly.
std::string fingerprint_of(AppFixture& app, int64_t id) {
  return text(app, "SELECT source_fingerprint FROM cash_flows WHERE id = " + std::to_string(id));
}

TEST(CashFlows, ManualFlowFingerprintsAndDuplicates) {
  AppFixture app;
  // The integer amount 1500 passes the f64 decoder and comes back as 1500.0. Status "posted",
  // inclusion true and source "manual" are filled in by the command.
  Json added = app.reply("add_manual_cash_flow",
                         {{"effectiveDate", "2024-03-01"}, {"amount", 1500}, {"flowType", "deposit"}});
  const int64_t id = added["id"].get<int64_t>();
  EXPECT_EQ(added.dump(), R"({"id":)" + std::to_string(id) +
                              R"(,"effective_date":"2024-03-01","amount":1500.0,"flow_type":"deposit",)"
                              R"("status":"posted","included_in_performance":true,"description":null,)"
                              R"("account_id":null,"source":"manual"})");
  // The fingerprint is pinned as 16 hex digits, so any change to what feeds the hash makes this
  // line fail.
  EXPECT_EQ(fingerprint_of(app, id), "1c276d777317c673");

  // Duplicates are refused by the table's UNIQUE constraint on source_fingerprint, and that
  // database text is the command's error.
  const std::string duplicate = "database error: UNIQUE constraint failed: cash_flows.source_fingerprint";
  struct Case {
    Json args;
    std::string error;  // "" when the flow is accepted
  };
  const Case cases[] = {
      // The same cents are the same flow, whatever lies beyond them.
      {{{"effectiveDate", "2024-03-01"}, {"amount", 1500.004}, {"flowType", "deposit"}}, duplicate},
      {{{"effectiveDate", "2024-03-01"}, {"amount", 1500.01}, {"flowType", "deposit"}}, ""},
      // An empty description hashes like an absent one.
      {{{"effectiveDate", "2024-03-01"}, {"amount", 1500}, {"flowType", "deposit"}, {"description", ""}},
       duplicate},
      {{{"effectiveDate", "2024-03-01"}, {"amount", 1500}, {"flowType", "deposit"}, {"description", "gift"}},
       ""},
      {{{"effectiveDate", "2024-03-02"}, {"amount", 1500}, {"flowType", "deposit"}, {"description", ""}}, ""},
      {{{"effectiveDate", "2024-03-02"}, {"amount", 1500}, {"flowType", "deposit"}}, duplicate},
      {{{"effectiveDate", "2024-03-01"}, {"amount", "1500"}, {"flowType", "deposit"}},
       "invalid args `amount` for command `add_manual_cash_flow`: invalid type: string \"1500\", expected "
       "f64"},
  };
  // The cases run in order, and each accepted flow is stored. Later cases are therefore checked
  // against earlier ones: the sixth duplicates the fifth, not the first.
  for (const Case& c : cases) {
    if (c.error.empty()) {
      app.reply("add_manual_cash_flow", c.args);
    } else {
      EXPECT_EQ(app.error("add_manual_cash_flow", c.args), c.error) << c.args.dump();
    }
  }
  // Four rows remain: the first flow, 1500.01, "gift", and the flow on the second date. Every
  // duplicate and the string amount were refused.
  EXPECT_EQ(scalar(app, "SELECT COUNT(*) FROM cash_flows"), 4);
  // The fingerprint treats "" like an absent description, but the row keeps the empty text. The
  // text helper would show a NULL as something other than "".
  EXPECT_EQ(text(app, "SELECT description FROM cash_flows WHERE effective_date = '2024-03-02'"), "");

  Json rent = app.reply("add_manual_cash_flow", {{"effectiveDate", "2024-03-01"},
                                                 {"amount", -250},
                                                 {"flowType", "withdrawal"},
                                                 {"description", "rent"}});
  // A different amount, type and description give a different fingerprint from the first flow's.
  EXPECT_EQ(fingerprint_of(app, rent["id"].get<int64_t>()), "0db9aa01e4bfaa45");
  EXPECT_EQ(rent["amount"], -250.0);  // the sign is the caller's
}

TEST(CashFlows, ToggleDeleteAndListingBounds) {
  AppFixture app;
  // These rows are inserted directly with fixed ids and distinct fingerprints, so the commands
  // below work on known data without going through add_manual_cash_flow.
  exec(app,
       "INSERT INTO cash_flows (id, effective_date, amount, flow_type, status, included_in_performance, "
       "description,"
       " account_id, source, source_fingerprint) VALUES"
       " (1, '2024-01-10', 100, 'deposit', 'posted', 1, 'EFT', 'Z12345678', 'imported', '00000000000000a1'),"
       " (2, '2024-02-10', -40, 'withdrawal', 'processing', 0, NULL, NULL, 'manual', '00000000000000a2'),"
       " (3, '2024-03-10', 5, 'deposit', 'posted', 1, NULL, NULL, 'manual', '00000000000000a3');");

  EXPECT_EQ(app.reply("toggle_cash_flow_performance", {{"id", 1}, {"included", false}}), Json(nullptr));
  EXPECT_EQ(app.reply("toggle_cash_flow_performance", {{"id", 2}, {"included", true}}), Json(nullptr));
  // An unknown id answers null, just like a real toggle. No error reveals that nothing matched.
  EXPECT_EQ(app.reply("toggle_cash_flow_performance", {{"id", 99}, {"included", true}}), Json(nullptr));
  EXPECT_EQ(app.reply("delete_cash_flow", {{"id", 3}}), Json(nullptr));
  // Deleting an unknown id also answers null.
  EXPECT_EQ(app.reply("delete_cash_flow", {{"id", 99}}), Json(nullptr));

  Json all = app.reply("list_cash_flows");
  ASSERT_EQ(all.size(), 2u);
  // The listing is newest date first: flow 2 precedes flow 1. Flow 2's flag now reads true after
  // the toggle.
  EXPECT_EQ(all[0].dump(), R"({"id":2,"effective_date":"2024-02-10","amount":-40.0,"flow_type":"withdrawal",)"
                           R"("status":"processing","included_in_performance":true,"description":null,)"
                           R"("account_id":null,"source":"manual"})");
  EXPECT_EQ(all[1]["included_in_performance"], false);
  EXPECT_EQ(all[1]["account_id"], "Z12345678");

  struct Case {
    Json args;
    size_t count;
  };
  // The bounds compare stored date texts. Both ends are inclusive, and null bounds are the same as
  // no bounds.
  const Case bounds[] = {
      {{{"endDate", "2024-01-10"}}, 1},  // inclusive
      {{{"startDate", "2024-01-11"}}, 1},
      {{{"startDate", ""}}, 2},  // every date sorts after the empty text
      {{{"endDate", ""}}, 0},    // and none before it
      {{{"startDate", nullptr}, {"endDate", nullptr}}, 2},
  };
  for (const Case& b : bounds)
    EXPECT_EQ(app.reply("list_cash_flows", b.args).size(), b.count) << b.args.dump();

  // A stored flag that does not fit 32 bits fails the listing, not a partial list.
  exec(app, "UPDATE cash_flows SET included_in_performance = 4294967296 WHERE id = 1");
  // This is a starts-with check. Only the "database error: " prefix is fixed, not the engine's
  // wording.
  EXPECT_EQ(app.error("list_cash_flows").rfind("database error: ", 0), 0u);
}

}  // namespace
