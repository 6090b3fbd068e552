// The proposal scan, the decision store and the counterfactual valuation,
// through the dispatcher on a started application with seeded trades.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>

#include "commands/allocation_decisions.h"
#include "commands/decisions/calendar.h"
#include "commands/decisions/price_days.h"
#include "db/sqlite.h"
#include "support/app_fixture.h"

namespace {

using portfolio_core::db::Connection;
using wendle_finance_lib::Json;
using wendle_finance_lib::commands::allocation_decisions::format_ymd;
using wendle_finance_lib::commands::allocation_decisions::today_utc;
using wendle_finance_lib::commands::allocation_decisions::trading_day;
using wendle_test::AppFixture;

// The calendar date n days before today in UTC, as format_ymd writes it; a negative n gives a
// future date, as the days_open cases use with -5.
std::string days_ago(int n) { return format_ymd(today_utc() - std::chrono::days(n)); }
// The trading day a price of `n` days ago counts for (a weekend's is Friday's).
std::string trading_days_ago(int n) { return format_ymd(trading_day(today_utc() - std::chrono::days(n))); }

// Runs the text as one batch, so it may hold several statements separated by semicolons. A failure
// stops only this helper with the error and the SQL, because an ASSERT returns from the function
// it is in, not from the test.
void run_sql(AppFixture& app, const std::string& sql) {
  auto r = app.portfolio([&](Connection& c) { return c.execute_batch(sql); });
  ASSERT_TRUE(r) << r.error().text() << "\n" << sql;
}

// Reads the first column of the first row as an integer. It gives -1 when the query fails, so a
// broken query shows as a mismatch in the calling EXPECT rather than stopping the test.
int64_t count(AppFixture& app, const std::string& sql) {
  auto r = app.portfolio([&](Connection& c) {
    return c.query_row(sql, [](const portfolio_core::db::Row& row) { return row.get<int64_t>(0); });
  });
  return r ? *r : -1;
}

// Order date and settlement date share parameter ?2. The seeds keep the sign rule: a sale has
// negative quantity and positive amount, a purchase the reverse.
void insert_trade(AppFixture& app, int id, const std::string& date, const char* symbol, const char* action,
                  double qty, double price, double amount, const char* account) {
  auto r = app.portfolio([&](Connection& c) {
    return c.execute(
        "INSERT INTO transactions (id, order_date, settlement_date, symbol, quantity, price, action_type, "
        "amount, "
        "account_id) VALUES (?1, ?2, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        id, date, symbol, qty, price, action, amount, account);
  });
  ASSERT_TRUE(r) << r.error().text();
}

// X0001: a sale of A, then a purchase of B five days later (forward).
// X0002: a purchase of B, then a sale of A two days later (back-funded + trim).
void seed_history(AppFixture& app) {
  // 1000 of proceeds from A, then 1050 spent on B five days later: 1050 / 1000 is the 105% covered
  // in kForward.
  insert_trade(app, 1, days_ago(40), "A", "SELL", -10, 100, 1000, "X0001");
  insert_trade(app, 2, days_ago(35), "B", "BUY", 10, 105, -1050, "X0001");
  // The purchase of 400 comes two days before the 1000 sale. 400 / 1000 is the 40% back-funded,
  // and the 600 left over is the 60% trim, its total_proceeds.
  insert_trade(app, 3, days_ago(60), "B", "BUY", 4, 100, -400, "X0002");
  insert_trade(app, 4, days_ago(58), "A", "SELL", -10, 100, 1000, "X0002");
}

// Each proposal becomes "account rationale", so a whole reply compares in order against the
// kForward, kBack and kTrim texts.
std::vector<std::string> rationales(const Json& proposals) {
  std::vector<std::string> out;
  for (const Json& p : proposals)
    out.push_back(p["account_id"].get<std::string>() + " " + p["rationale"].get<std::string>());
  return out;
}

const std::string kForward = "X0001 Redeployed in 5 days; 105% of proceeds covered";
const std::string kBack = "X0002 Back-funded \xC2\xB7 1 buy in 2 days \xC2\xB7 40% of proceeds";
const std::string kTrim = "X0002 Trim to cash \xC2\xB7 60% of proceeds held in cash/MM";

// The confirm input the page builds from a proposal: every leg, SELL legs as sources.
Json confirm_input(const Json& proposal, bool sales_only = false) {
  Json legs = Json::array();
  for (const Json& l : proposal["legs"]) {
    bool sale = l["action_type"] == "SELL";
    // With sales_only set, buy legs are dropped. This is how a trim is dismissed by its sale leg
    // alone.
    if (sales_only && !sale) continue;
    legs.push_back({{"transaction_id", l["transaction_id"]},
                    {"role", sale ? "source" : "destination"},
                    {"amount_attributed", l["amount_attributed"]}});
  }
  // The factors object is sent as serialized JSON text, matching the stored
  // confidence_factors_json column. The name is fixed at "A to B" so later listings can check it.
  return {{"account_id", proposal["account_id"]},
          {"name", "A to B"},
          {"idle_start", proposal["idle_start"]},
          {"idle_end", proposal["idle_end"]},
          {"confidence_score", proposal["confidence_score"]},
          {"confidence_factors_json", proposal["confidence_factors"].dump()},
          {"legs", legs},
          {"destination_type", proposal["destination_type"]}};
}

TEST(ProposeAllocationDecisions, ScansTheWindowOfTheSelectedTrades) {
  AppFixture app;
  seed_history(app);
  // A lookback of 365 covers all four seeded trades, the oldest being 60 days back.
  Json all = app.reply("propose_allocation_decisions", {{"lookbackDays", 365}});
  EXPECT_EQ(rationales(all), (std::vector<std::string>{kForward, kBack, kTrim}));
  ASSERT_EQ(all.size(), 3u);
  // The score and timing factor are compared as dumped text, so any change in how the double is
  // computed or printed fails here.
  EXPECT_EQ(all[0]["confidence_score"].dump(), "0.9458333333333333");
  EXPECT_EQ(all[1]["confidence_factors"]["timing"].dump(), "0.33333333333333337");
  // The trim's idle span runs from its sale 58 days ago up to today, because no purchase follows
  // it.
  EXPECT_EQ(all[2]["idle_days"], 58);
  EXPECT_EQ(all[2]["idle_end"], format_ymd(today_utc()));
  EXPECT_EQ(all[2]["total_proceeds"].dump(), "600.0");

  struct Case {
    Json args;
    std::vector<std::string> expected;
  };
  // An empty object and explicit nulls both fall back to every account with the default window. A
  // lookback of 50 keeps only X0001, whose trades are 40 and 35 days back, while X0002's are 58
  // and 60. Zero and negative lookbacks select nothing. Account matching is exact: the lowercase
  // id and the empty string match no account.
  const Case cases[] = {
      {Json::object(), {kForward, kBack, kTrim}},
      {{{"lookbackDays", nullptr}, {"accountId", nullptr}}, {kForward, kBack, kTrim}},
      {{{"lookbackDays", 50}}, {kForward}},
      {{{"lookbackDays", 0}}, {}},
      {{{"lookbackDays", -5}}, {}},
      {{{"accountId", ""}}, {}},
      {{{"accountId", "x0002"}}, {}},
      {{{"accountId", "X0002"}}, {kBack, kTrim}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rationales(app.reply("propose_allocation_decisions", c.args)), c.expected) << c.args.dump();
  }
  // A fractional lookback is refused while the arguments are decoded. The message opens with the
  // argument and command names, cut to 50 characters.
  EXPECT_EQ(app.error("propose_allocation_decisions", {{"lookbackDays", 3.5}}).substr(0, 50),
            "invalid args `lookbackDays` for command `propose_a");
}

// The reply is kept: asked again with nothing changed it is given without a
// read; a new trade, a confirmed or deleted decision, or another account or
// window is worked out again, and every reply is the one worked out afresh.
TEST(ProposeAllocationDecisions, TheKeptReplyFollowsTradesDecisionsAndRequests) {
  namespace ad = wendle_finance_lib::commands::allocation_decisions;
  AppFixture app;
  seed_history(app);
  // The count of times the proposal reply was worked out from the database. The difference across
  // one call is 1 when it was recomputed and 0 when the kept reply was served.
  auto loads = [&app] { return app.portfolio([](Connection& c) { return ad::proposal_reply_loads(c); }); };
  // Works the proposals out directly on the connection with a 365-day window. Comparing this with
  // the dispatcher's reply checks that a kept reply equals a fresh computation.
  auto fresh = [&app](const Json& args) {
    const std::optional<std::string> account =
        args.contains("accountId") ? std::optional<std::string>(args["accountId"]) : std::nullopt;
    auto open = ad::propose_allocation_decisions(app.conn(), account, 365, std::nullopt);
    EXPECT_TRUE(open);
    return Json::parse(ad::proposals_json(*open).text);
  };
  const Json all = {{"lookbackDays", 365}};
  const Json one = {{"lookbackDays", 365}, {"accountId", "X0002"}};
  struct Step {
    const char* what;
    std::function<void()> change;
    Json args;
    bool read;  // worked out again
    size_t proposals;
  };
  Json first;
  // The C sale alone adds a trim, giving 4. The later D purchase within three days turns it into a
  // redeployment, so the count stays 4. Confirming the first X0001 proposal drops it to 3, and
  // deleting decision 1 brings it back to 4.
  const Step steps[] = {
      {"first call", [] {}, all, true, 3},
      {"nothing changed", [] {}, all, false, 3},
      {"another account", [] {}, one, true, 2},
      {"back to every account", [] {}, all, true, 3},
      // X0003: a sale of C, then a purchase of D three days later.
      {"a new trade", [&] { insert_trade(app, 20, days_ago(9), "C", "SELL", -5, 20, 100, "X0003"); }, all,
       true, 4},
      {"another trade", [&] { insert_trade(app, 21, days_ago(6), "D", "BUY", 5, 20, -100, "X0003"); }, all,
       true, 4},
      {"nothing changed again", [] {}, all, false, 4},
      {"a confirmed decision",
       [&] {
         // first is filled in at the end of the first step's iteration, long before this lambda
         // runs. It captures first by reference, so it confirms the first reply's X0001 proposal.
         app.reply("confirm_allocation_decision", {{"input", confirm_input(first[0])}});
       },
       all, true, 3},
      {"the decision deleted",
       [&] {
         // The id 1 expects the confirmation two steps earlier to be the first decision stored in
         // this fresh application.
         app.reply("delete_allocation_decision", {{"id", 1}});
       },
       all, true, 4},
  };
  for (const Step& step : steps) {
    step.change();
    // The count is read after change() so only the propose call's own work is measured.
    const uint64_t before = loads();
    Json reply = app.reply("propose_allocation_decisions", step.args);
    EXPECT_EQ(loads() - before, step.read ? 1u : 0u) << step.what;
    EXPECT_EQ(reply.size(), step.proposals) << step.what;
    EXPECT_EQ(reply, fresh(step.args)) << step.what;
    if (first.is_null()) first = reply;
  }
}

// The window is read through the order-date index; it must hold exactly the
// trades the date() test alone selects, whatever form the stored dates take,
// for all accounts and for each one.
TEST(ProposeAllocationDecisions, WindowSelectsWhatTheDateTestSelects) {
  AppFixture app;
  // The current year's four digits, used to build date-shaped texts that are invalid or nearly
  // valid.
  const std::string year = days_ago(0).substr(0, 4);
  const std::string dates[] = {
      days_ago(0), days_ago(10), days_ago(364), days_ago(365), days_ago(366), days_ago(4000),
      days_ago(10) + " 09:30:00", days_ago(10) + "T09:30", days_ago(400) + " 23:59",
      year.substr(2) + "-01-05",  // a two-digit year, as written in the export
      "now", "garbage", "", days_ago(5) + "Z",
      // Date-shaped texts that are no dates, or only nearly.
      year + "-02-31", year + "-13-01", year + "-00-10", year + "-01-00", year + "-01-32", year + "-1-05",
      std::string(" ").append(days_ago(3)), days_ago(3) + " ", "9999-12-31", year + "-12-31x"};
  // Each date is inserted once under X0001 and again under X0002 with running ids. X0003 is left
  // empty, so its reads must select nothing.
  int id = 0;
  for (const char* account : {"X0001", "X0002"}) {
    for (const std::string& date : dates) insert_trade(app, ++id, date, "A", "BUY", 1, 1, -1, account);
  }
  const std::optional<std::string> accounts[] = {std::nullopt, "X0001", "X0002", "X0003"};
  for (const std::optional<std::string>& account : accounts) {
    // The modifier is "-" followed by the number, so -5 yields "--5 days". Whatever date() makes
    // of that, the index read must select the same rows.
    for (int lookback : {365, 30, 0, 100000, -5}) {
      std::string window = "-";
      window += std::to_string(lookback);
      window += " days";
      auto got = app.portfolio([&](Connection& c) {
        return wendle_finance_lib::commands::allocation_decisions::read_trade_window(c, account, lookback);
      });
      ASSERT_TRUE(got);
      std::vector<int64_t> ids;
      for (const auto& t : *got) ids.push_back(t.id);
      // The read's order is not by id, so ids are sorted to match the reference's ORDER BY id.
      std::sort(ids.begin(), ids.end());
      // date() returns NULL for texts it cannot parse, so those rows fail the comparison and drop
      // out. "now" parses as today and stays in.
      auto expected = app.portfolio([&](Connection& c) {
        return c.query_all(
            "SELECT id FROM transactions WHERE date(order_date) >= date('now', ?1) "
            "AND (?2 IS NULL OR account_id = ?2) ORDER BY id",
            [](const portfolio_core::db::Row& r) { return r.get<int64_t>(0); }, window, account);
      });
      ASSERT_TRUE(expected);
      EXPECT_EQ(ids, *expected) << window << " " << account.value_or("all accounts");
    }
  }
}

// The window's rows, in order and with their values, are those of the plain
// statement that tests date() and sorts by account, date and id; a value the
// strict read refuses fails the read with the statement's error. Dates tie,
// plain and other dates share an account, ids run against the dates.
TEST(ProposeAllocationDecisions, WindowRowsAreThoseOfTheSortedStatement) {
  using wendle_finance_lib::commands::allocation_decisions::TxnRow;
  AppFixture app;
  // Three plain days_ago(3) entries and a "T08:00" variant of the same day make ties.
  // days_ago(400) falls outside the 365-day window.
  const std::string dates[] = {
      days_ago(3),  days_ago(3), days_ago(1),  days_ago(10) + " 09:30", days_ago(3) + "T08:00",
      days_ago(20), days_ago(3), days_ago(400)};
  // "X0001 " with a trailing space is a separate account from "X0001". With 8 accounts × 8 dates
  // there are 64 rows, ids 99 down to 36.
  const char* accounts[] = {"X0002", "X0001", "X0001 ", "X0001", "X0002", "X0001", "X0003", "X0002"};
  int id = 100;
  for (const char* account : accounts) {
    for (const std::string& date : dates) {
      // Ids count down as the dates move further back, so id order runs against date order within
      // each account.
      --id;
      // The symbol is B when the id is a multiple of 3, otherwise A. Odd ids are sales. Quantity
      // is 0.1 × id and amount is -id.
      insert_trade(app, id, date, id % 3 ? "A" : "B", id % 2 ? "SELL" : "BUY", 0.1 * id, 10, -id, account);
    }
  }
  // Whole numbers stored as integers in the number columns.
  run_sql(app, "UPDATE transactions SET quantity = CAST(id AS INTEGER), amount = 0 WHERE id % 5 = 0");
  auto reference = [&app](const std::optional<std::string>& account) {
    return app.portfolio([&](Connection& c) {
      return c.query_all(
          "SELECT id, order_date, symbol, action_type, quantity, price, amount, account_id FROM transactions "
          "WHERE date(order_date) >= date('now', '-365 days') AND (?1 IS NULL OR account_id = ?1) "
          "ORDER BY account_id, order_date, id",
          [](const portfolio_core::db::Row& r) -> portfolio_core::db::DbResult<TxnRow> {
            TxnRow t;
            WENDLE_TRY_ASSIGN(t.id, r.get<int64_t>(0));
            WENDLE_TRY_ASSIGN(t.order_date, r.get<std::string>(1));
            WENDLE_TRY_ASSIGN(t.symbol, r.get<std::string>(2));
            WENDLE_TRY_ASSIGN(t.action_type, r.get<std::string>(3));
            WENDLE_TRY_ASSIGN(t.quantity, r.get<double>(4));
            WENDLE_TRY_ASSIGN(t.price, r.get<double>(5));
            WENDLE_TRY_ASSIGN(t.amount, r.get<double>(6));
            WENDLE_TRY_ASSIGN(t.account_id, r.get<std::string>(7));
            return t;
          },
          account);
    });
  };
  // Rows become text with numbers printed by Json, or the error text. Comparing two descriptions
  // therefore compares either the rows and their order or the two errors.
  auto describe = [](const auto& result) {
    if (!result) return "error: " + result.error().text();
    std::string text;
    for (const TxnRow& t : *result) {
      text += std::to_string(t.id) + "|" + t.order_date + "|" + t.symbol + "|" + t.action_type + "|" +
              Json(t.quantity).dump() + "|" + Json(t.price).dump() + "|" + Json(t.amount).dump() + "|" +
              t.account_id + "\n";
    }
    return text;
  };
  // Checks the whole window and the X0001 window against the reference statement.
  auto compare = [&](const std::string& label) {
    for (const std::optional<std::string>& account :
         {std::optional<std::string>(), std::optional<std::string>("X0001")}) {
      auto got = app.portfolio([&](Connection& c) {
        return wendle_finance_lib::commands::allocation_decisions::read_trade_window(c, account, 365);
      });
      auto expected = reference(account);
      EXPECT_EQ(describe(got), describe(expected)) << label << " " << account.value_or("all accounts");
    }
  };
  compare("usual values");
  const std::string all_rows = describe(reference(std::nullopt));
  // 64 rows minus the eight dated 400 days back (one per account) leaves 56 in the window.
  ASSERT_EQ(std::count(all_rows.begin(), all_rows.end(), '\n'), 56) << all_rows;
  // One value the strict read refuses at a time, inside the window and (the
  // last) outside it.
  struct Refused {
    const char* sql;
    const char* restore;
    bool fails;
  };
  // Id = 99 − (8 × account index + date index). So 61 is X0002 at days_ago(3), 70 and 58 are X0001
  // inside the window, 99 is X0002 at days_ago(3), and 92 is X0002 at days_ago(400), outside the
  // window. That is why its failure flag is false. Each restore puts back the seeded value.
  const Refused refused[] = {
      {"UPDATE transactions SET quantity = 'many' WHERE id = 61",
       "UPDATE transactions SET quantity = 0.1 * id WHERE id = 61", true},
      {"UPDATE transactions SET symbol = x'41' WHERE id = 70",
       "UPDATE transactions SET symbol = 'A' WHERE id = 70", true},
      {"UPDATE transactions SET price = x'3130' WHERE id = 58",
       "UPDATE transactions SET price = 10 WHERE id = 58", true},
      // In the window of X0002 only: the read of X0001 does not fail.
      {"UPDATE transactions SET amount = NULL WHERE id = 99",
       "UPDATE transactions SET amount = -99 WHERE id = 99", true},
      {"UPDATE transactions SET amount = 'x' WHERE id = 92",
       "UPDATE transactions SET amount = -92 WHERE id = 92", false},
  };
  // With the index on order date, action and amount and without it (a file
  // where it is missing reads the table's rows instead).
  for (const char* index : {"with the index", "without the index"}) {
    // The index stays dropped for the rest of the test, so the second pass checks the table-row
    // read with every refused value again.
    if (index != std::string("with the index"))
      run_sql(app, "DROP INDEX idx_transactions_date_action_amount");
    for (const Refused& r : refused) {
      run_sql(app, r.sql);
      // The reference itself must fail or succeed as listed, so each case is known to reach the
      // value read in the window.
      EXPECT_EQ(!reference(std::nullopt), r.fails) << r.sql;
      compare(std::string(index) + ": " + r.sql);
      run_sql(app, r.restore);
    }
    compare(std::string(index) + ": restored");
  }
}

// The statements the window read prepares, for the plan test below.
std::vector<std::string> window_statements;
// Records each SQL text prepared while the observer is set.
void note_window_statement(std::string_view sql, sqlite3_stmt*) { window_statements.emplace_back(sql); }

// The window is read from indexes alone: every step of every plan that
// touches the transactions table uses a covering index (a table row read per
// trade was most of the scan's time), for every account and for one.
TEST(ProposeAllocationDecisions, WindowReadsNoRowOfTheTable) {
  AppFixture app;
  seed_history(app);
  for (const std::optional<std::string>& account :
       {std::optional<std::string>(), std::optional<std::string>("X0001")}) {
    window_statements.clear();
    // The observer is set only around the window read and cleared before the EXPLAIN statements
    // are prepared, so only the read's own statements are recorded.
    portfolio_core::db::set_prepare_observer(note_window_statement);
    auto rows = app.portfolio([&](Connection& c) {
      return wendle_finance_lib::commands::allocation_decisions::read_trade_window(c, account, 365);
    });
    portfolio_core::db::set_prepare_observer(nullptr);
    ASSERT_TRUE(rows) << rows.error().text();
    // X0001 has two trades in the window, and the seed has four in all.
    EXPECT_EQ(rows->size(), account ? 2u : 4u);
    int on_the_table = 0;
    for (const std::string& sql : window_statements) {
      auto plan = app.portfolio([&](Connection& c) {
        // Column 3 of EXPLAIN QUERY PLAN is the step's detail text, which names the table and the
        // index used.
        return c.query_all("EXPLAIN QUERY PLAN " + sql,
                           [](const portfolio_core::db::Row& r) { return r.get<std::string>(3); });
      });
      ASSERT_TRUE(plan) << sql;
      for (const std::string& step : *plan) {
        if (step.find("transactions") == std::string::npos) continue;
        ++on_the_table;
        EXPECT_NE(step.find("USING COVERING INDEX"), std::string::npos) << step << "\n  in: " << sql;
      }
    }
    // Exactly two plan steps touch transactions, both through a covering index, whether one
    // account or every account is read.
    EXPECT_EQ(on_the_table, 2) << account.value_or("every account");
  }
}

TEST(ProposeAllocationDecisions, MergesPlaceholderAccountsAndFailsOnNullAmounts) {
  AppFixture app;
  seed_history(app);
  // The X0001 trades again under the import's placeholder account.
  insert_trade(app, 11, days_ago(40), "A", "SELL", -10, 100, 1000, "History");
  insert_trade(app, 12, days_ago(35), "B", "BUY", 10, 105, -1050, "History");
  Json merged = app.reply("propose_allocation_decisions");
  EXPECT_EQ(rationales(merged), (std::vector<std::string>{kForward, kBack, kTrim}));

  // A NULL amount on trade 3 makes the scan fail with a database error that names the column,
  // rather than yielding proposals.
  run_sql(app, "UPDATE transactions SET amount = NULL WHERE id = 3");
  std::string err = app.error("propose_allocation_decisions");
  EXPECT_NE(err.find("database error: "), std::string::npos) << err;
  EXPECT_NE(err.find("amount"), std::string::npos) << err;
}

TEST(DecisionStore, ConfirmDismissListDeleteLifeCycle) {
  AppFixture app;
  seed_history(app);
  Json proposals = app.reply("propose_allocation_decisions");
  ASSERT_EQ(proposals.size(), 3u);

  // Confirming the forward proposal settles its trades, so only the back-funded and trim proposals
  // remain.
  Json id = app.reply("confirm_allocation_decision", {{"input", confirm_input(proposals[0])}})["id"];
  ASSERT_TRUE(id.is_number_integer()) << id.dump();
  EXPECT_EQ(rationales(app.reply("propose_allocation_decisions")), (std::vector<std::string>{kBack, kTrim}));

  // Dismissing the trim (its sale leg only) settles it; dismissing the
  // back-funded proposal keeps both its legs, so it is settled too.
  Json trim_id = app.reply("dismiss_proposal", {{"input", confirm_input(proposals[2], true)}});
  Json back_id = app.reply("dismiss_proposal", {{"input", confirm_input(proposals[1])}});
  EXPECT_EQ(rationales(app.reply("propose_allocation_decisions")), (std::vector<std::string>{}));
  // The back-funded decision keeps its buy and its sale as two legs.
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM allocation_decision_legs WHERE decision_id = " + back_id.dump()),
            2);

  Json listed = app.reply("list_allocation_decisions", {{"status", "confirmed"}});
  ASSERT_EQ(listed.size(), 1u);
  const Json& d = listed[0];
  EXPECT_EQ(d["id"], id);
  EXPECT_EQ(d["status"], "confirmed");
  EXPECT_EQ(d["destination_type"], "security");
  EXPECT_TRUE(d["confirmed_at"].is_string());
  EXPECT_TRUE(d["notes"].is_null());
  ASSERT_EQ(d["legs"].size(), 2u);
  // Trade 1, from 40 days ago, comes before trade 2 from 35 days ago.
  EXPECT_EQ(d["legs"][0]["transaction_id"], 1);  // by order date
  EXPECT_EQ(d["legs"][0]["role"], "source");
  // The leg's amount is the trade's own amount, -1050, not an attributed share.
  EXPECT_EQ(d["legs"][1]["amount"].dump(), "-1050.0");
  std::vector<std::string> keys;
  for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
  // The listing's keys come in this fixed order, with legs last.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "account_id", "name", "notes", "status", "destination_type",
                                      "idle_start", "idle_end", "confidence_score", "confidence_factors_json",
                                      "created_at", "confirmed_at", "updated_at", "legs"}));

  struct Filter {
    Json status;
    size_t expected;
  };
  // A null status lists all three decisions. An empty status matches none, just like "proposed".
  for (const Filter& f : {Filter{nullptr, 3}, Filter{"dismissed", 2}, Filter{"proposed", 0}, Filter{"", 0}}) {
    EXPECT_EQ(app.reply("list_allocation_decisions", {{"status", f.status}}).size(), f.expected) << f.status;
  }
  // Dismissed decisions have no confirmation time and sort by creation time; ties by id, newest first.
  Json everything = app.reply("list_allocation_decisions");
  // Both dismissed decisions list ahead of the confirmed one. The back-funded one comes before the
  // trim, since it was stored after it with a higher id.
  EXPECT_EQ(everything[0]["id"], back_id);
  EXPECT_EQ(everything[1]["id"], trim_id);
  EXPECT_TRUE(everything[0]["confirmed_at"].is_null());

  // A null name leaves the stored name as it was, while notes are set. The reply is null.
  EXPECT_TRUE(
      app.reply("update_allocation_decision", {{"id", id}, {"name", nullptr}, {"notes", "x"}}).is_null());
  Json after = app.reply("list_allocation_decisions", {{"status", "confirmed"}})[0];
  EXPECT_EQ(after["name"], "A to B");
  EXPECT_EQ(after["notes"], "x");
  // An empty string, unlike null, replaces the name.
  app.reply("update_allocation_decision", {{"id", id}, {"name", ""}});
  EXPECT_EQ(app.reply("list_allocation_decisions", {{"status", "confirmed"}})[0]["name"], "");

  EXPECT_TRUE(app.reply("delete_allocation_decision", {{"id", id}}).is_null());
  // A second delete of the same id also answers null rather than an error.
  EXPECT_TRUE(app.reply("delete_allocation_decision", {{"id", id}}).is_null());
  // The decision's legs go with it, while the four transactions stay.
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM allocation_decision_legs WHERE decision_id = " + id.dump()), 0);
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM transactions"), 4);
  // Once its confirmed decision is gone, the forward proposal comes back. The dismissed
  // back-funded and trim proposals stay settled.
  EXPECT_EQ(rationales(app.reply("propose_allocation_decisions")), (std::vector<std::string>{kForward}));
}

// "Dismiss all" stores each proposal with all its legs, as the page sends
// them; each stays settled across a restart, whose back-fill leaves the
// redeployments 'security', and restoring the trim that shares its sale with
// a dismissed redeployment brings back exactly that trim.
TEST(DecisionStore, DismissalsStaySettledAcrossARestart) {
  AppFixture app;
  seed_history(app);
  // X0003: a sale of C of which a later purchase of D takes 60 %.
  insert_trade(app, 5, days_ago(30), "C", "SELL", -10, 100, 1000, "X0003");
  insert_trade(app, 6, days_ago(27), "D", "BUY", 6, 100, -600, "X0003");
  Json proposals = app.reply("propose_allocation_decisions");
  ASSERT_EQ(proposals.size(), 5u);
  // The five proposals in order: X0001 forward, X0002 back-funded, X0002 trim, X0003 redeployment
  // and X0003 trim.
  const std::vector<std::string> types = {"security", "security", "cash", "security", "cash"};
  std::vector<std::string> ids;
  for (size_t i = 0; i < proposals.size(); ++i) {
    ASSERT_EQ(proposals[i]["destination_type"], types[i]) << proposals[i]["rationale"];
    // The returned ids are kept as dumped JSON text and parsed back with stoll when one is
    // deleted.
    ids.push_back(app.reply("dismiss_proposal", {{"input", confirm_input(proposals[i])}}).dump());
  }
  EXPECT_EQ(rationales(app.reply("propose_allocation_decisions")), std::vector<std::string>{});

  const std::string stored_types =
      "SELECT group_concat(destination_type, ' ') FROM (SELECT destination_type FROM allocation_decisions "
      "ORDER BY id)";
  auto text = [&](const std::string& sql) {
    auto r = app.portfolio([&](Connection& c) {
      return c.query_row(sql, [](const portfolio_core::db::Row& row) { return row.get<std::string>(0); });
    });
    return r ? *r : r.error().text();
  };
  app.restart();
  EXPECT_EQ(text(stored_types), "security security cash security cash");
  // One destination leg for each security decision: the purchases of B, B and D.
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM allocation_decision_legs WHERE role = 'destination'"), 3);
  EXPECT_EQ(rationales(app.reply("propose_allocation_decisions")), std::vector<std::string>{});

  // ids[4] is the X0003 trim. Its sale is also a leg of the dismissed X0003 redeployment, yet only
  // the trim comes back.
  app.reply("delete_allocation_decision", {{"id", std::stoll(ids[4])}});
  EXPECT_EQ(rationales(app.reply("propose_allocation_decisions")), rationales(Json::array({proposals[4]})));
}

TEST(DecisionStore, RefusedLegsLeaveNothingAndDemoIsReadOnly) {
  AppFixture app;
  seed_history(app);
  // Transaction 999 does not exist, so the leg insert breaks the foreign key.
  Json legs = Json::array({{{"transaction_id", 1}, {"role", "source"}, {"amount_attributed", 1000}},
                           {{"transaction_id", 999}, {"role", "destination"}, {"amount_attributed", 10}}});
  Json input = {{"account_id", "X0001"}, {"legs", legs}};
  EXPECT_EQ(app.error("confirm_allocation_decision", {{"input", input}}),
            "database error: FOREIGN KEY constraint failed");
  legs[1]["transaction_id"] = 2;
  // A role with a capital letter is refused by the database, not by the decoder.
  legs[1]["role"] = "Destination";
  input["legs"] = legs;
  EXPECT_EQ(app.error("confirm_allocation_decision", {{"input", input}}).substr(0, 16), "database error: ");
  // Neither refused call left a decision or a leg, so a decision and its legs are stored together
  // or not at all.
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM allocation_decisions"), 0);
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM allocation_decision_legs"), 0);

  const char* writers[] = {"confirm_allocation_decision", "dismiss_proposal"};
  // With source "Demo", every writer answers the read-only error, even for an input with no legs.
  for (const char* w : writers) {
    EXPECT_EQ(
        app.error(w, {{"input", {{"account_id", "X0001"}, {"legs", Json::array()}}}, {"source", "Demo"}}),
        "demo portfolio is read-only");
  }
  EXPECT_EQ(app.error("delete_allocation_decision", {{"id", 1}, {"source", "Demo"}}),
            "demo portfolio is read-only");
  EXPECT_EQ(app.error("update_allocation_decision", {{"id", 1}, {"source", "Demo"}}),
            "demo portfolio is read-only");
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM allocation_decisions"), 0);
  // Listing the demo source gives an empty reply, whatever the portfolio store holds.
  EXPECT_TRUE(app.reply("list_allocation_decisions", {{"source", "Demo"}}).empty());
}

TEST(DecisionStore, DecodesObjectOrArrayInput) {
  AppFixture app;
  seed_history(app);
  struct Case {
    const char* name;
    Json input;
    const char* stored_type;  // nullptr: a decoding error
  };
  // A leg as positional values: transaction id, role and attributed amount.
  const Json leg_array = Json::array({1, "source", 500.5});
  // Input may be an object or an array of eight or nine values, the ninth being the destination
  // type. A missing type is stored as "security". Seven values, missing or null legs, a floating
  // transaction id (even 1.0), a leg without an amount and an explicit null type are each refused
  // while decoding.
  const Case cases[] = {
      {"object without destination type", {{"account_id", "X0001"}, {"legs", Json::array()}}, "security"},
      {"eight values", Json::array({"X0001", nullptr, nullptr, nullptr, nullptr, 0.5, nullptr, {leg_array}}),
       "security"},
      {"nine values", Json::array({"X0001", "n", "t", "2024-01-01", nullptr, 1, "{}", Json::array(), "cash"}),
       "cash"},
      {"seven values", Json::array({"X0001", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}), nullptr},
      {"missing legs", {{"account_id", "X0001"}}, nullptr},
      {"null legs", {{"account_id", "X0001"}, {"legs", nullptr}}, nullptr},
      {"fractional transaction id",
       {{"account_id", "X0001"},
        {"legs", {{{"transaction_id", 1.0}, {"role", "source"}, {"amount_attributed", 1}}}}},
       nullptr},
      {"leg without amount",
       {{"account_id", "X0001"}, {"legs", {{{"transaction_id", 1}, {"role", "source"}}}}},
       nullptr},
      {"null destination type",
       {{"account_id", "X0001"}, {"legs", Json::array()}, {"destination_type", nullptr}},
       nullptr},
  };
  for (const Case& c : cases) {
    auto answer = app.call("confirm_allocation_decision", {{"input", c.input}});
    if (!c.stored_type) {
      ASSERT_FALSE(answer) << c.name;
      EXPECT_EQ(answer.error().substr(0, 56), "invalid args `input` for command `confirm_allocation_dec")
          << c.name;
      continue;
    }
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    Json listed = app.reply("list_allocation_decisions");
    // The decision just stored is expected first in the listing.
    EXPECT_EQ(listed[0]["id"], (*answer)["id"]) << c.name;
    EXPECT_EQ(listed[0]["destination_type"], c.stored_type) << c.name;
  }
}

TEST(Counterfactual, ValuesACashDecision) {
  AppFixture app;
  // Sells 100 C at 50 for 5000, thirty days back.
  insert_trade(app, 10, days_ago(30), "C", "SELL", -100, 50, 5000, "X0001");
  // Two closes since the sale; the newer one values it.
  const std::string older = trading_days_ago(20), newer = trading_days_ago(10);
  run_sql(app, "INSERT INTO counterfactual_prices (symbol, as_of_date, price) VALUES ('C', '" + older +
                   "', 40), ('C', '" + newer + "', 60)");
  // 2500 of the 5000 is attributed, which is 50 shares. At the newer close of 60 they are worth
  // 3000, against 2500 held in cash. The delta is 2500 − 3000 = −500, and −500 / 3000 is −16.67%.
  // days_open is 10 from idle_start.
  Json input = {{"account_id", "X0001"},
                {"idle_start", days_ago(10)},
                {"legs", {{{"transaction_id", 10}, {"role", "source"}, {"amount_attributed", 2500}}}},
                {"destination_type", "cash"}};
  Json id = app.reply("confirm_allocation_decision", {{"input", input}})["id"];
  // No chart service answers here: C's splits stay unchecked.
  EXPECT_EQ(
      app.reply("get_counterfactual", {{"decisionId", id}}).dump(),
      R"({"decision_id":)" + id.dump() +
          R"(,"destination_type":"cash","sources":[{"symbol":"C","attributed_shares":50.0,"split_factor":1.0,)"
          R"("attributed_capital":2500.0,"current_price":60.0,"price_needed":false,"counterfactual_value":3000.0}],)"
          R"("actual_value":2500.0,"decision_delta":-500.0,"decision_delta_percent":-16.666666666666664,)"
          R"("price_needed_symbols":[],"splits_unchecked_symbols":["C"],"no_proceeds":false,"valued_on":")" +
          newer + R"(","newest_price_days":[["C",")" + newer + R"("]],"last_trade_day":")" + days_ago(30) +
          R"(","no_price_sentences":[],"days_open":10})");

  // A market price of a newer day is the price of that day; without a price
  // the stored one of its own day counts again.
  run_sql(app,
          "INSERT INTO symbols (symbol, description) VALUES ('C', 'C corp');"
          "INSERT INTO holdings (symbol, account_name, quantity) VALUES ('C', 'X0001', 1);"
          "INSERT INTO market_data (symbol, current_price, price_date) VALUES ('C', 55, '" +
              trading_days_ago(5) + "')");
  // The market price of 55, dated five trading days back, is newer than the stored close of 60, so
  // it values the shares.
  EXPECT_EQ(app.reply("get_counterfactual", {{"decisionId", id}})["sources"][0]["current_price"].dump(),
            "55.0");
  // With the market price NULL, the stored close of its own day counts again.
  run_sql(app, "UPDATE market_data SET current_price = NULL");
  EXPECT_EQ(app.reply("get_counterfactual", {{"decisionId", id}})["sources"][0]["current_price"].dump(),
            "60.0");

  // With no price at all, C is listed as needing one. The counterfactual value and the deltas
  // become null, while the cash value stays 2500.
  run_sql(app, "DELETE FROM counterfactual_prices");
  Json needed = app.reply("get_counterfactual", {{"decisionId", id}});
  EXPECT_EQ(needed["sources"][0]["price_needed"], true);
  EXPECT_TRUE(needed["sources"][0]["counterfactual_value"].is_null());
  EXPECT_EQ(needed["price_needed_symbols"], Json::array({"C"}));
  EXPECT_EQ(needed["actual_value"].dump(), "2500.0");
  EXPECT_TRUE(needed["decision_delta"].is_null());
  EXPECT_TRUE(needed["decision_delta_percent"].is_null());

  EXPECT_EQ(app.error("get_counterfactual", {{"decisionId", 12345}}), "No decision 12345");
}

TEST(Counterfactual, DaysOpenAndSecurityDecisions) {
  AppFixture app;
  seed_history(app);
  // A at 110, dated ten trading days back, after every seeded trade.
  const std::string priced_on = trading_days_ago(10);  // after every trade
  run_sql(app, "INSERT INTO counterfactual_prices (symbol, as_of_date, price) VALUES ('A', '" + priced_on +
                   "', 110)");
  struct Case {
    Json idle_start;
    int64_t days_open;
  };
  // idle_start three days back gives 3. A null, future or unparseable start gives 0.
  for (const Case& c :
       {Case{days_ago(3), 3}, Case{nullptr, 0}, Case{days_ago(-5), 0}, Case{"not a date", 0}}) {
    Json input = {{"account_id", "X0001"},
                  {"idle_start", c.idle_start},
                  {"legs", {{{"transaction_id", 1}, {"role", "source"}, {"amount_attributed", 1000}}}},
                  {"destination_type", "cash"}};
    Json id = app.reply("confirm_allocation_decision", {{"input", input}})["id"];
    Json v = app.reply("get_counterfactual", {{"decisionId", id}});
    EXPECT_EQ(v["days_open"], c.days_open) << c.idle_start;
    // Trade 1 sold 10 A for 1000. At 110 those shares are worth 1100, so the delta is 1000 − 1100
    // = −100, and −100 / 1100 is −9.09%.
    EXPECT_EQ(v["decision_delta"].dump(), "-100.0");
    EXPECT_NEAR(v["decision_delta_percent"].get<double>(), -9.090909090909092, 1e-12);
  }

  // A security decision: the bought shares at their market price.
  Json input = {{"account_id", "X0001"},
                {"legs",
                 {{{"transaction_id", 1}, {"role", "source"}, {"amount_attributed", 1000}},
                  {{"transaction_id", 2}, {"role", "destination"}, {"amount_attributed", 1000}}}}};
  Json id = app.reply("confirm_allocation_decision", {{"input", input}})["id"];
  Json unpriced = app.reply("get_counterfactual", {{"decisionId", id}});
  // Without a price for B, the held shares cannot be valued, so the actual value is null.
  EXPECT_TRUE(unpriced["actual_value"].is_null());
  EXPECT_TRUE(unpriced["days_open"].is_null());
  run_sql(app,
          "INSERT INTO symbols (symbol, description) VALUES ('B', 'B corp');"
          "INSERT INTO market_data (symbol, current_price, price_date) VALUES ('B', 126, '" +
              priced_on + "')");
  Json priced = app.reply("get_counterfactual", {{"decisionId", id}});
  EXPECT_NEAR(priced["actual_value"].get<double>(), 1200.0, 1e-9);  // 10 shares x 1000/1050 x 126
  // 1200 actual minus the 1100 A would be worth gives +100.
  EXPECT_NEAR(priced["decision_delta"].get<double>(), 100.0, 1e-9);
  // All 1000 of trade 1's proceeds are attributed, so all 10 of its A shares count.
  EXPECT_EQ(priced["sources"][0]["attributed_shares"].dump(), "10.0");
}

}  // namespace
