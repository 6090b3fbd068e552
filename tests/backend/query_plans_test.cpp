// The plans of every statement the page's readings prepare, on a populated
// file: none builds an automatic index (an index over a whole table, made
// again at each call), and none of the sleeve, symbol and snapshot readings
// reads every row of the two large tables. Each reading is sent with the
// kept copies of the sleeve histories off (so their plain statements run)
// and on, and with the index on holding_history(symbol, snapshot_id,
// total_value) in place and dropped: an index is a change to every plan.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/decisions/price_splits.h"
#include "commands/sleeve_history_kept.h"
#include "db/connection.h"
#include "sql_seed.h"
#include "support/app_fixture.h"
#include "support/page_readings.h"

namespace {

namespace history = wendle_finance_lib::commands::sleeve_history;
using portfolio_core::db::Connection;
using wendle_test::AppFixture;
using wendle_test::Json;

// Two snapshots of three symbols, a sleeve of two, a year's trades with a
// sale followed by a buy (a proposal), a confirmed decision, a cash flow and
// the benchmark's closes.
const char* const kPopulated = R"sql(
INSERT INTO symbols (symbol, description, category) VALUES ('AAA', 'Alpha', 'U.S. Equity'),
  ('BBB', 'Beta', 'International Equity'), ('SPAXX**', 'Cash', 'Cash');
INSERT INTO holdings (symbol, account_name, quantity, cost_basis, current_value, last_price)
  VALUES ('AAA', 'Z1', 10, 750, 900, 90), ('BBB', 'Z1', 5, 400, 500, 100), ('SPAXX**', 'Z1', 100, 100, 100, 1);
INSERT INTO market_data (symbol, current_price) VALUES ('AAA', 90), ('BBB', 100);
INSERT INTO portfolio_snapshots (snapshot_id, snapshot_date, total_value, in_market_value, ballast_value,
                                 num_holdings)
  VALUES (1, date('now', '-40 days'), 1400, 1300, 100, 3), (2, date('now', '-5 days'), 1500, 1400, 100, 3);
INSERT INTO holding_history (snapshot_id, symbol, total_value, cost_basis, is_cost_basis_approximate, quantity,
                             current_price, category)
  VALUES (1, 'AAA', 800, 750, 0, 10, 80, 'U.S. Equity'), (1, 'BBB', 500, 400, 1, 5, 100, 'International Equity'),
         (1, 'SPAXX**', 100, NULL, 0, 100, 1, 'Cash'), (2, 'AAA', 900, 750, 0, 10, 90, 'U.S. Equity'),
         (2, 'BBB', 500, 400, 0, 5, 100, 'International Equity'), (2, 'SPAXX**', 100, NULL, 0, 100, 1, 'Cash');
INSERT INTO transactions (order_date, settlement_date, symbol, description, quantity, price, action_type,
                          transaction_type, amount, commission, fees, account_id, account_name)
  VALUES (date('now', '-30 days'), date('now', '-28 days'), 'AAA', 'YOU SOLD', -2, 85, 'SELL', 'Cash', 170, 0, 0,
          'Z1', 'Individual'),
         (date('now', '-29 days'), date('now', '-27 days'), 'BBB', 'YOU BOUGHT', 1.5, 100, 'BUY', 'Cash', -150, 0,
          0, 'Z1', 'Individual'),
         (date('now', '-20 days'), date('now', '-18 days'), 'BBB', 'YOU SOLD', -1, 98, 'SELL', 'Cash', 98, 0, 0,
          'Z1', 'Individual');
INSERT INTO sleeves (sleeve_id, name) VALUES ('s1', 'Core');
INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('s1', 'AAA'), ('s1', 'BBB');
INSERT INTO cash_flows (effective_date, amount, flow_type, status, included_in_performance, account_id, source,
                        source_fingerprint)
  VALUES (date('now', '-35 days'), 100, 'deposit', 'posted', 1, 'Z1', 'import', 'f1');
INSERT INTO market_index_history (index_symbol, index_name, price_date, close_price)
  VALUES ('^GSPC', 'S&P 500', date('now', '-40 days'), 4700), ('^GSPC', 'S&P 500', date('now', '-5 days'), 4800);
INSERT INTO allocation_decisions (account_id, name, status, idle_start, idle_end, confidence_score,
                                  confidence_factors, confirmed_at, destination_type)
  VALUES ('Z1', 'AAA to BBB', 'confirmed', date('now', '-30 days'), date('now', '-29 days'), 0.9, '[]',
          date('now', '-28 days'), 'security');
INSERT INTO allocation_decision_legs (decision_id, transaction_id, role, amount_attributed)
  VALUES (1, 1, 'source', 170), (1, 2, 'destination', 150);
INSERT INTO counterfactual_prices (symbol, as_of_date, price) VALUES ('AAA', date('now', '-5 days'), 90);
)sql";

// The statements prepared while it is installed, with the reading that
// prepared them.
struct Prepared {
  std::mutex lock;
  std::string reading;                                  // the one being sent
  std::set<std::pair<std::string, std::string>> texts;  // (reading, statement)
};
Prepared prepared;

void note_prepared(std::string_view sql, sqlite3_stmt*) {
  std::lock_guard<std::mutex> held(prepared.lock);
  prepared.texts.emplace(prepared.reading, std::string(sql));
}

// The readings that must find their rows through an index (the histories of
// one sleeve, the trades and prices of one symbol, one snapshot's holdings).
const std::set<std::string> kNarrowReadings = {
    "get_sleeve_value_history",  "get_sleeve_performance_history", "get_sleeve_transactions",
    "get_sleeve_symbol_history", "get_transactions_for_symbol",    "get_aggregated_transactions_for_symbol",
    "get_symbol_price_history",  "get_snapshot_holdings",          "get_portfolio_changes_by_id",
};

// The names a plan may give holding_history or transactions by: the tables'
// own and the aliases the statement gives them.
std::vector<std::string> large_table_names(const std::string& sql) {
  std::vector<std::string> names = {"holding_history", "transactions"};
  static const std::regex alias(R"(\b(?:holding_history|transactions)\s+(?:AS\s+)?([A-Za-z_]\w*))",
                                std::regex::icase);
  static const std::set<std::string> keywords = {"WHERE",  "JOIN",   "ON",      "LEFT",    "INNER", "CROSS",
                                                 "GROUP",  "ORDER",  "LIMIT",   "UNION",   "USING", "SET",
                                                 "WINDOW", "VALUES", "NATURAL", "INDEXED", "NOT"};
  for (std::sregex_iterator m(sql.begin(), sql.end(), alias), end; m != end; ++m) {
    std::string name = (*m)[1];
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!keywords.count(upper)) names.push_back(name);
  }
  return names;
}

// The faults of one statement's plan, read on `explain` (the application's
// connection, which holds the functions of its own that statements call).
// A function that a command registers only while it runs its statement is
// stood in for by one that answers NULL, so that the statement can be
// explained.
std::vector<std::string> plan_faults(Connection& explain, const std::string& reading,
                                     const std::string& sql) {
  std::vector<std::string> faults;
  auto explained = [&] {
    return explain.query_all("EXPLAIN QUERY PLAN " + sql,
                             [](const portfolio_core::db::Row& r) { return r.get<std::string>(3); });
  };
  auto plan = explained();
  const std::string missing = "no such function: ";
  if (!plan && plan.error().text().rfind(missing, 0) == 0) {
    const std::string name = plan.error().text().substr(missing.size());
    auto answer_null = [](sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_null(context); };
    constexpr int kArities = 8;
    for (int arity = 0; arity <= kArities; ++arity)
      sqlite3_create_function_v2(explain.handle(), name.c_str(), arity, SQLITE_UTF8, nullptr, answer_null,
                                 nullptr, nullptr, nullptr);
    plan = explained();
    for (int arity = 0; arity <= kArities; ++arity)
      sqlite3_create_function_v2(explain.handle(), name.c_str(), arity, SQLITE_UTF8, nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
  }
  if (!plan) return {"could not be explained (" + plan.error().text() + "): " + sql};
  const std::vector<std::string> large = large_table_names(sql);
  for (const std::string& step : *plan) {
    if (step.find("AUTOMATIC") != std::string::npos) faults.push_back("builds an automatic index: " + step);
    if (!kNarrowReadings.count(reading)) continue;
    for (const std::string& name : large)
      if (step == "SCAN " + name || step.rfind("SCAN " + name + " ", 0) == 0)
        faults.push_back("reads every row of a large table: " + step);
  }
  for (std::string& f : faults) f = reading + ": " + f + "\n  in: " + sql;
  return faults;
}

// Sends every reading the page sends, noting what each prepares; gives the
// faults of every plan.
std::vector<std::string> faults_of_every_reading(AppFixture& app) {
  {
    std::lock_guard<std::mutex> held(prepared.lock);
    prepared.texts.clear();
  }
  portfolio_core::db::set_prepare_observer(note_prepared);
  wendle_test::send_page_readings([&](const std::string& cmd, Json args) -> Json {
    {
      std::lock_guard<std::mutex> held(prepared.lock);
      prepared.reading = cmd;
    }
    wendle_test::Answer a = app.call(cmd, std::move(args));
    return a ? std::move(*a) : Json();
  });
  portfolio_core::db::set_prepare_observer(nullptr);
  std::set<std::pair<std::string, std::string>> texts;
  {
    std::lock_guard<std::mutex> held(prepared.lock);
    texts = prepared.texts;
  }
  std::set<std::string> readings;
  for (const auto& [reading, sql] : texts) readings.insert(reading);
  // Every narrow reading was sent and prepared something, so none is judged
  // on nothing.
  for (const std::string& reading : kNarrowReadings)
    EXPECT_TRUE(readings.count(reading)) << reading << " prepared no statement";
  return app.portfolio([&](Connection& explain) {
    std::vector<std::string> faults;
    for (const auto& [reading, sql] : texts)
      for (std::string& f : plan_faults(explain, reading, sql)) faults.push_back(std::move(f));
    return faults;
  });
}

struct KeptRows {
  explicit KeptRows(size_t rows) { history::set_max_kept_rows(rows); }
  ~KeptRows() { history::set_max_kept_rows(2'000'000); }
};

TEST(QueryPlans, NoReadingBuildsAnAutomaticIndexOrReadsALargeTableWhole) {
  struct Case {
    const char* name;
    bool kept;          // the kept copies of the sleeve histories on
    bool values_index;  // the index on holding_history(symbol, snapshot_id, total_value) in place
  };
  const Case cases[] = {
      {"plain statements, with the index", false, true},
      {"plain statements, without the index", false, false},
      {"kept copies, with the index", true, true},
      {"kept copies, without the index", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeptRows kept(c.kept ? 2'000'000 : 0);
    AppFixture app;
    wendle_test::exec(app, kPopulated);
    if (!c.values_index) wendle_test::exec(app, "DROP INDEX idx_history_symbol_values;");
    for (const std::string& fault : faults_of_every_reading(app)) ADD_FAILURE() << fault;
  }
}

// The check itself: a statement of the shape the sleeve histories had, which
// SQLite plans with an automatic index while that index is in place, is
// named; so is a whole-table read in a narrow reading.
TEST(QueryPlans, TheCheckNamesAnAutomaticIndexAndAWholeTableRead) {
  AppFixture app;
  const std::string joined =
      "SELECT ps.snapshot_date, COALESCE(SUM(hh.total_value), 0) FROM portfolio_snapshots ps "
      "LEFT JOIN holding_history hh ON hh.snapshot_id = ps.snapshot_id "
      "AND hh.symbol IN (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1) "
      "GROUP BY ps.snapshot_date ORDER BY ps.snapshot_date";
  const std::string whole = "SELECT t.symbol FROM transactions t ORDER BY t.id";
  app.portfolio([&](Connection& explain) {
    const std::vector<std::string> automatic = plan_faults(explain, "get_sleeve_value_history", joined);
    ASSERT_EQ(automatic.size(), 1u);
    EXPECT_NE(automatic[0].find("builds an automatic index"), std::string::npos) << automatic[0];
    EXPECT_EQ(plan_faults(explain, "get_sleeve_transactions", whole).size(), 1u);
    EXPECT_TRUE(plan_faults(explain, "export_portfolio_json", whole).empty());
  });
}

// The statements prepared while note_counted is installed, in order.
std::mutex counted_lock;
std::vector<std::string> counted;

void note_counted(std::string_view sql, sqlite3_stmt*) {
  std::lock_guard<std::mutex> held(counted_lock);
  counted.emplace_back(sql);
}

// A decision of three symbols sold for three bought, each priced by a
// positions file and by chart answers: the valuation reads the price days
// of all six in one statement, not one per symbol.
TEST(QueryPlans, ADecisionsPriceDaysAreReadInOneStatement) {
  AppFixture app;
  wendle_test::exec(app, R"sql(
INSERT INTO symbols (symbol, description) VALUES ('QP1', 'P one'), ('QP4', 'P four');
INSERT INTO market_data (symbol, current_price, price_date) VALUES ('QP1', 10, date('now', '-3 days')),
  ('QP4', 40, date('now', '-3 days'));
INSERT INTO transactions (id, order_date, settlement_date, symbol, quantity, price, action_type, amount, account_id)
  VALUES (1, date('now', '-30 days'), date('now', '-28 days'), 'QP1', -10, 10, 'SELL', 100, 'Z1'),
         (2, date('now', '-30 days'), date('now', '-28 days'), 'QP2', -10, 20, 'SELL', 200, 'Z1'),
         (3, date('now', '-30 days'), date('now', '-28 days'), 'QP3', -10, 30, 'SELL', 300, 'Z1'),
         (4, date('now', '-29 days'), date('now', '-27 days'), 'QP4', 5, 40, 'BUY', -200, 'Z1'),
         (5, date('now', '-29 days'), date('now', '-27 days'), 'QP5', 4, 50, 'BUY', -200, 'Z1'),
         (6, date('now', '-29 days'), date('now', '-27 days'), 'QP6', 2, 100, 'BUY', -200, 'Z1');
INSERT INTO allocation_decisions (id, account_id, name, status, idle_start, idle_end, confirmed_at, destination_type)
  VALUES (1, 'Z1', 'Six', 'confirmed', date('now', '-30 days'), date('now', '-29 days'), date('now', '-28 days'),
          'security');
INSERT INTO allocation_decision_legs (decision_id, transaction_id, role, amount_attributed)
  VALUES (1, 1, 'source', 100), (1, 2, 'source', 200), (1, 3, 'source', 300),
         (1, 4, 'destination', 200), (1, 5, 'destination', 200), (1, 6, 'destination', 200);
INSERT INTO counterfactual_prices (symbol, as_of_date, price)
  VALUES ('QP1', date('now', '-3 days'), 10), ('QP2', date('now', '-3 days'), 20), ('QP3', date('now', '-3 days'), 30),
         ('QP4', date('now', '-3 days'), 40), ('QP5', date('now', '-3 days'), 50), ('QP6', date('now', '-3 days'), 100),
         ('QP2', date('now', '-10 days'), 19);
)sql");
  {
    std::lock_guard<std::mutex> held(counted_lock);
    counted.clear();
  }
  portfolio_core::db::set_prepare_observer(note_counted);
  Json cf = app.reply("get_counterfactual", {{"decisionId", 1}});
  portfolio_core::db::set_prepare_observer(nullptr);
  ASSERT_TRUE(cf["valued_on"].is_string()) << cf.dump();
  std::lock_guard<std::mutex> held(counted_lock);
  std::vector<std::string> price_reads;
  for (const std::string& sql : counted)
    if (sql.find("FROM counterfactual_prices") != std::string::npos) price_reads.push_back(sql);
  EXPECT_EQ(price_reads.size(), 1u) << ::testing::PrintToString(price_reads);
}

// The valuation reads which of a decision's symbols have unchecked splits
// in one statement, however many symbols it has: the first symbol's row
// and the last's come from the same statement, prepared once.
TEST(QueryPlans, TheUncheckedSplitsAreReadInOneStatement) {
  AppFixture app;
  wendle_test::exec(app, kPopulated);
  // Decision 2: AAA and BBB sold into CCC and DDD, four symbols.
  wendle_test::exec(
      app,
      "INSERT INTO transactions (id, order_date, settlement_date, symbol, quantity, price, "
      "action_type, amount, account_id) VALUES "
      "(11, date('now', '-10 days'), date('now', '-10 days'), 'AAA', -1, 90, 'SELL', 90, 'Z1'), "
      "(12, date('now', '-10 days'), date('now', '-10 days'), 'BBB', -1, 100, 'SELL', 100, 'Z1'), "
      "(13, date('now', '-9 days'), date('now', '-9 days'), 'CCC', 1, 95, 'BUY', -95, 'Z1'), "
      "(14, date('now', '-9 days'), date('now', '-9 days'), 'DDD', 1, 95, 'BUY', -95, 'Z1');"
      "INSERT INTO allocation_decisions (id, account_id, status) VALUES (2, 'Z1', 'confirmed');"
      "INSERT INTO allocation_decision_legs (decision_id, transaction_id, role, amount_attributed) "
      "VALUES (2, 11, 'source', 90), (2, 12, 'source', 100), (2, 13, 'destination', 95), "
      "(2, 14, 'destination', 95);"
      "INSERT INTO price_split_answers (symbol, answered_on, asked_from, answered_at) VALUES "
      "('BBB', date('now'), date('now', '-30 days'), '2026-01-01T00:00:00+00:00')");
  static std::atomic<int> reading_answers{0};
  reading_answers = 0;
  portfolio_core::db::set_prepare_observer([](std::string_view sql, sqlite3_stmt*) {
    if (sql.find("price_split_answers a") != std::string_view::npos) ++reading_answers;
  });
  const Json cf = app.reply("get_counterfactual", {{"decisionId", 2}});
  portfolio_core::db::set_prepare_observer(nullptr);
  EXPECT_EQ(cf["splits_unchecked_symbols"], Json::array({"AAA", "CCC", "DDD"}));
  EXPECT_EQ(reading_answers.load(), 1);
}

// The unchecked-splits reading of a decision whose symbols' answers hold
// their requests' starts does the same work however many other decisions
// there are: a symbol's first confirmed trade is looked up only for an
// answer stored without its start, and never through every decision's legs.
// The work is SQLite's count of the program steps it ran (its progress
// handler, called at every step).
TEST(QueryPlans, TheUncheckedSplitsReadingDoesNotGrowWithOtherDecisions) {
  namespace decisions = wendle_finance_lib::commands::allocation_decisions;
  AppFixture app;
  wendle_test::exec(app, kPopulated);
  wendle_test::exec(app,
                    "INSERT INTO price_split_answers (symbol, answered_on, asked_from, answered_at) VALUES "
                    "('AAA', date('now'), date('now', '-60 days'), '2026-01-01T00:00:00+00:00'), "
                    "('BBB', date('now'), date('now', '-60 days'), '2026-01-01T00:00:00+00:00')");
  auto steps = [&] {
    auto counted = app.portfolio([&](Connection& c) -> portfolio_core::db::DbResult<int64_t> {
      WENDLE_TRY_ASSIGN(decisions::SplitsKept kept, decisions::splits_kept_here(c));
      int64_t n = 0;
      sqlite3_progress_handler(
          c.handle(), 1,
          [](void* count) {
            ++*static_cast<int64_t*>(count);
            return 0;
          },
          &n);
      auto unchecked = decisions::splits_unchecked_symbols(
          c, {{"AAA", std::nullopt, std::nullopt}, {"BBB", std::nullopt, std::nullopt}}, kept);
      sqlite3_progress_handler(c.handle(), 0, nullptr, nullptr);
      WENDLE_TRY(unchecked);
      EXPECT_EQ(*unchecked, std::vector<std::string>()) << "answered over the whole range";
      return n;
    });
    EXPECT_TRUE(counted) << counted.error().text();
    return counted ? *counted : 0;
  };
  const int64_t with_one = steps();
  // 300 more confirmed decisions, each selling a symbol of its own.
  wendle_test::exec(
      app,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
      "INSERT INTO transactions (id, order_date, settlement_date, symbol, quantity, price, "
      "action_type, amount, account_id) SELECT 1000 + i, date('now', '-10 days'), "
      "date('now', '-10 days'), printf('Q%03d', i), -1, 10, 'SELL', 10, 'Z1' FROM n;"
      "INSERT INTO allocation_decisions (id, account_id, status) "
      "SELECT id, 'Z1', 'confirmed' FROM transactions WHERE id > 1000;"
      "INSERT INTO allocation_decision_legs (decision_id, transaction_id, role, amount_attributed) "
      "SELECT id, id, 'source', 10 FROM transactions WHERE id > 1000");
  const int64_t with_many = steps();
  EXPECT_GT(with_one, 0);
  EXPECT_LT(with_many, with_one + with_one / 2) << with_one << " steps with one decision";
}

}  // namespace
