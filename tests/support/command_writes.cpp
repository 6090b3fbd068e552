/*
 * Builds one sample request per bridge command and records, once per test program, whether each
 * command prepares a writing statement and what it replies. samples() maps a command name to a
 * MakeArgs that builds the arguments against a live SampleApp, so files and backups land inside
 * that app's root. SampleApp seeds kPortfolio through the fixture options and points the chart
 * service at its own FakeChartServer. send builds the arguments, runs the caller's hook and then
 * calls the command. record_samples gives each command a fresh SampleApp and installs note_write
 * as the prepare observer only around the send; note_write sets the shared atomic wrote.
 */
#include "support/command_writes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <utility>

#include "db/sqlite.h"
#include "lib/bridge/command.h"

namespace wendle_test {
namespace {

// Trades 1 (a sale of AAA) and 2 (a purchase of BBB) make decision 1; trades
// 3 and 4 are left for a decision a sample confirms or dismisses.
constexpr const char* kPortfolio = R"sql(
INSERT INTO symbols (symbol, description, category) VALUES ('AAA', 'Alpha', 'Equity'), ('BBB', 'Beta', 'Bonds'),
  ('CCC', 'Gamma', NULL);
INSERT INTO categories (name) VALUES ('Equity'), ('Bonds'), ('Unused');
INSERT INTO holdings (symbol, account_name, quantity, cost_basis, current_value, last_price)
  VALUES ('AAA', 'Z12345678', 10, 750, 900, 90), ('BBB', 'Z12345678', 5, 400, 450, 90);
INSERT INTO market_data (symbol, current_price) VALUES ('AAA', 90), ('BBB', 90);
INSERT INTO portfolio_snapshots (snapshot_id, snapshot_date, total_value, in_market_value, ballast_value,
                                 num_holdings)
  VALUES (1, '2024-01-05', 1300, 900, 400, 2), (2, '2024-02-05', 1350, 900, 450, 2);
INSERT INTO holding_history (snapshot_id, symbol, total_value, cost_basis)
  VALUES (1, 'AAA', 900, 750), (1, 'BBB', 400, 400), (2, 'AAA', 900, 750), (2, 'BBB', 450, 400);
INSERT INTO sleeves (sleeve_id, name, display_order) VALUES ('s', 'Core', 0), ('t', 'Spare', 1);
INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('s', 'AAA'), ('s', 'BBB');
INSERT INTO cashlike_inclusions (symbol) VALUES ('CCC');
INSERT INTO cash_flows (id, effective_date, amount, flow_type, source_fingerprint)
  VALUES (1, '2024-01-10', 100, 'deposit', '0000000000000001');
INSERT INTO account_aliases (account_id, display_name) VALUES ('Z12345678', 'Main');
INSERT INTO transactions (id, order_date, settlement_date, symbol, description, quantity, price, action_type,
                          transaction_type, amount, commission, fees, account_id)
  VALUES (1, date('now', '-30 days'), date('now', '-28 days'), 'AAA', 'YOU SOLD', -5, 90, 'SELL', 'Cash', 450, 0, 0,
          'X0001'),
         (2, date('now', '-29 days'), date('now', '-27 days'), 'BBB', 'YOU BOUGHT', 5, 90, 'BUY', 'Cash', -450, 0, 0,
          'X0001'),
         (3, date('now', '-20 days'), date('now', '-18 days'), 'AAA', 'YOU SOLD', -1, 90, 'SELL', 'Cash', 90, 0, 0,
          'X0001'),
         (4, date('now', '-19 days'), date('now', '-17 days'), 'BBB', 'YOU BOUGHT', 1, 90, 'BUY', 'Cash', -90, 0, 0,
          'X0001');
INSERT INTO allocation_decisions (id, account_id, status) VALUES (1, 'X0001', 'confirmed');
INSERT INTO allocation_decision_legs (decision_id, transaction_id, role, amount_attributed)
  VALUES (1, 1, 'source', 450), (1, 2, 'destination', 450);
INSERT INTO market_index_history (index_symbol, index_name, price_date, close_price)
  VALUES ('^GSPC', 'S&P 500', '2024-01-05', 4700);
)sql";

// A close at 14:30 UTC, `days_ago` days before today.
long long close_time(int days_ago) {
  using namespace std::chrono;
  // Flooring the system clock to whole days gives today's midnight on the Unix-time clock. Adding
  // 52200 seconds (14 × 3600 + 1800) moves that to 14:30. For days_ago = 2 the result is midnight
  // two days back plus 52200.
  const sys_days today = floor<days>(system_clock::now());
  return duration_cast<seconds>((today - days(days_ago)).time_since_epoch()).count() + 52200;
}

// Starts from charts_at so the app asks the given chart URL, then adds a seeding hook as
// portfolio_before_start.
AppFixtureOptions sample_options(const std::string& chart_url) {
  AppFixtureOptions options = charts_at(chart_url);
  options.portfolio_before_start = [](portfolio_core::db::Connection& c) {
    // Runs the whole kPortfolio script in one batch. A failure is reported with ADD_FAILURE, so
    // the test goes on and does not throw.
    auto seeded = c.execute_batch(kPortfolio);
    if (!seeded) ADD_FAILURE() << seeded.error().text();
  };
  return options;
}

// The legs pair trade 3 (a sale of 90) with trade 4 (a purchase of 90), each attributed 90. This
// matches their amounts in kPortfolio. Both confirm_allocation_decision and dismiss_proposal take
// this same input.
Json decision_input() {
  return {{"account_id", "X0001"},
          {"legs",
           {{{"transaction_id", 3}, {"role", "source"}, {"amount_attributed", 90}},
            {{"transaction_id", 4}, {"role", "destination"}, {"amount_attributed", 90}}}}};
}

using MakeArgs = std::function<Json(SampleApp&)>;

// The lambda captures `args` by value, so every app it is called for gets an identical copy.
MakeArgs fixed(Json args) {
  return [args](SampleApp&) { return args; };
}

// A file `name` with `content` in the application's files, as an argument.
MakeArgs with_file(const char* key, const char* name, std::string content, bool as_list = false) {
  // Captures everything by value, so the lambda outlives the call. The file is written only when
  // the lambda runs, into that app's files. With as_list the single path is wrapped in a
  // one-element array, for example csvPaths: [path].
  return [=](SampleApp& s) {
    const std::string path = s.app().write(name, content).string();
    return Json{{key, as_list ? Json::array({path}) : Json(path)}};
  };
}

// A function-local static, built on the first call and shared by send, commands and
// record_samples. Its keys must match the names in command_table, or a command is reported as
// having no sample.
const std::map<std::string, MakeArgs>& samples() {
  static const std::map<std::string, MakeArgs> table = {
      {"add_cashlike_inclusion", fixed({{"symbol", "BBB"}})},
      {"add_manual_cash_flow",
       fixed({{"effectiveDate", "2024-03-01"}, {"amount", 50}, {"flowType", "deposit"}})},
      {"add_symbol_to_sleeve", fixed({{"sleeveId", "t"}, {"symbol", "AAA"}})},
      {"backup_database",
       [](SampleApp& s) {
         // The backup is written into the app's own root directory, so each SampleApp keeps its
         // backup to itself.
         return Json{{"backupPath", s.app().root().string()}};
       }},
      {"check_decision_splits", fixed({{"symbols", Json::array({"AAA"})}})},
      {"complete_onboarding", fixed(Json::object())},
      {"confirm_allocation_decision", fixed({{"input", decision_input()}})},
      {"create_category", fixed({{"name", "Fresh"}})},
      {"create_sleeve", fixed({{"sleeveId", "n"}, {"name", "New"}})},
      {"create_snapshot", fixed({{"snapshotDate", "2024-03-05"}})},
      {"delete_account_alias", fixed({{"accountId", "Z12345678"}})},
      {"delete_allocation_decision", fixed({{"id", 1}})},
      {"delete_cash_flow", fixed({{"id", 1}})},
      {"delete_category", fixed({{"name", "Unused"}})},
      {"delete_sleeve", fixed({{"sleeveId", "t"}})},
      {"dismiss_proposal", fixed({{"input", decision_input()}})},
      {"enrich_portfolio_with_categories",
       with_file("lookupCsvPath", "lookup.csv",
                 "Symbol,Description,Category,number_of_shares,PE(TTM),Yield (TTM),current_price\n"
                 "AAA,Alpha,Bonds,100,15.5,1.2%,$50.00\n")},
      {"export_portfolio_json", fixed(Json::object())},
      {"fetch_benchmark_data_cmd", fixed(Json::object())},
      {"fetch_current_price", fixed({{"symbol", "AAA"}})},
      {"get_aggregated_transactions_for_symbol", fixed({{"symbol", "AAA"}})},
      {"get_benchmark_data_cmd", fixed({{"indexSymbol", "^GSPC"}})},
      {"get_benchmark_status_cmd", fixed({{"indexSymbol", "^GSPC"}})},
      {"get_counterfactual", fixed({{"decisionId", 1}})},
      {"get_modified_dietz", fixed(Json::object())},
      {"get_net_flows_by_symbol", fixed({{"startDate", "2000-01-01"}, {"endDate", "2100-01-01"}})},
      {"get_onboarding_state", fixed(Json::object())},
      {"get_portfolio_changes", fixed(Json::object())},
      {"get_portfolio_changes_by_id", fixed({{"oldSnapshotId", 1}, {"newSnapshotId", 2}})},
      {"get_portfolio_data", fixed(Json::object())},
      {"get_portfolio_history", fixed(Json::object())},
      {"get_sleeve_performance_history", fixed({{"sleeveId", "s"}})},
      {"get_sleeve_symbol_history", fixed({{"sleeveId", "s"}})},
      {"get_sleeve_transactions", fixed({{"sleeveId", "s"}})},
      {"get_sleeve_value_history", fixed({{"sleeveId", "s"}})},
      {"get_sleeves", fixed(Json::object())},
      {"get_snapshot_holdings", fixed({{"snapshotId", 2}})},
      {"get_snapshots_summary", fixed(Json::object())},
      {"get_symbol_price_history", fixed({{"symbol", "AAA"}})},
      {"get_transactions_for_symbol", fixed({{"symbol", "AAA"}})},
      {"health_check", fixed(Json::object())},
      {"import_fidelity_csvs",
       with_file("csvPaths", "positions.csv",
                 "Account Name,Symbol,Description,Quantity,Last Price,Current Value,Cost Basis Total,"
                 "Total Gain/Loss Dollar,Total Gain/Loss Percent\n"
                 "Z12345678,AAA,Alpha,10,95.00,\"$950.00\",\"$750.00\",+$200.00,+26.67%\n",
                 true)},
      {"import_transaction_csvs",
       with_file("csvPaths", "History_for_Account_Z12345678.csv",
                 "Run Date,Action,Symbol,Description,Type,Quantity,Price ($),Commission ($),Fees ($),"
                 "Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date\n"
                 "03/01/2024,YOU BOUGHT,AAA,ALPHA,Cash,2,90,,,,-180,820,03/04/2024\n"
                 "03/02/2024,ELECTRONIC FUNDS TRANSFER RECEIVED,,EFT,Cash,,,,,,500,1320,03/02/2024\n",
                 true)},
      {"import_yields_from_csv",
       with_file("yieldsCsvPath", "yields.csv",
                 "Symbol,Description,30-day SEC yield,12-month yield\nAAA,Alpha,2.5%,3.1%\n")},
      {"init_database", fixed(Json::object())},
      {"list_account_aliases", fixed(Json::object())},
      {"list_account_id_summary", fixed(Json::object())},
      {"list_allocation_decisions", fixed(Json::object())},
      {"list_cash_flows", fixed(Json::object())},
      {"list_cashlike_inclusions", fixed(Json::object())},
      {"list_categories", fixed(Json::object())},
      {"mark_export_done", fixed(Json::object())},
      {"propose_allocation_decisions", fixed({{"lookbackDays", 365}})},
      // The start-up reconcile has settled the state; with it gone the
      // reconcile writes it again.
      {"reconcile_onboarding_state",
       [](SampleApp& s) {
         // This DELETE runs while the arguments are being made. Because send's before_sending hook
         // clears `wrote` afterwards, the DELETE is not counted against the command.
         s.app().portfolio([](portfolio_core::db::Connection& c) {
           auto deleted = c.execute("DELETE FROM app_state WHERE key = 'onboarding.state'");
           if (!deleted) ADD_FAILURE() << deleted.error().text();
         });
         return Json::object();
       }},
      {"refresh_decision_source_prices", fixed(Json::object())},
      {"remove_cashlike_inclusion", fixed({{"symbol", "CCC"}})},
      {"remove_symbol_from_sleeve", fixed({{"sleeveId", "s"}, {"symbol", "AAA"}})},
      {"rename_category", fixed({{"oldCategory", "Bonds"}, {"newCategory", "Debt"}})},
      {"reorder_sleeves", fixed({{"sleeveIds", {"t", "s"}}})},
      {"reset_categories", fixed(Json::object())},
      {"restore_database",
       [](SampleApp& s) {
         // The restore sample first makes a real backup on the same app through backup_database.
         // It then takes the text after the first ": " of that reply as the file to restore.
         const std::string made =
             s.app().reply("backup_database", {{"backupPath", s.app().root().string()}}).get<std::string>();
         return Json{{"backupFilePath", made.substr(made.find(": ") + 2)}};
       }},
      {"set_account_alias", fixed({{"input", {"Z12345678", "Roth"}}})},
      {"toggle_cash_flow_performance", fixed({{"id", 1}, {"included", false}})},
      {"update_allocation_decision", fixed({{"id", 1}, {"name", "Renamed"}})},
      {"update_market_data_fields", fixed({{"updates", {{{"symbol", "AAA"}, {"current_price", 91.5}}}}})},
      {"update_sleeve", fixed({{"sleeveId", "s"}, {"name", "Renamed"}})},
      {"update_symbol_category", fixed({{"symbol", "AAA"}, {"newCategory", "Bonds"}})},
  };
  // Returned by reference. The table lives for the rest of the program.
  return table;
}

// Shared and atomic because the observer may be called from any connection or thread while a
// command answers. Only note_write sets it; the before_sending hook clears it.
std::atomic<bool> wrote{false};

// sqlite3_stmt_readonly is nonzero only for statements that do not write. Any other prepared
// statement latches the flag to true, and nothing here clears it again.
void note_write(std::string_view, sqlite3_stmt* stmt) {
  if (!sqlite3_stmt_readonly(stmt)) wrote.store(true);
}

}  // namespace

// chart_ is declared before app_, so it is built first and its base_url is ready when app_ is
// constructed from it. That member order must stay.
SampleApp::SampleApp() : app_(sample_options(chart_.base_url())) {
  // Sets the fallback reply, so every chart request gets these three closes whatever symbol it
  // asks for. Two of them are placed 4 and 2 days back at 14:30.
  chart_.respond(200, chart_body({{1704465000, 4700.0}, {close_time(4), 95.0}, {close_time(2), 96.5}}));
}

// An unknown command returns a failed Answer without calling the app.
Answer SampleApp::send(const std::string& command, const std::function<void()>& before_sending) {
  auto found = samples().find(command);
  if (found == samples().end()) return portfolio_core::fail("no sample request for " + command);
  // The arguments are made before the hook runs, so a statement prepared while making them (the
  // backup for restore, the DELETE for reconcile) falls before the hook clears `wrote`.
  Json args = found->second(*this);
  if (before_sending) before_sending();
  return app_.call(command, std::move(args));
}

// Keeps command_table order and drops every command that has no entry in samples().
std::vector<std::string> SampleApp::commands() {
  std::vector<std::string> out;
  for (const wendle_finance_lib::bridge::Command& c : wendle_finance_lib::bridge::command_table())
    if (samples().count(std::string(c.name))) out.emplace_back(c.name);
  return out;
}

namespace {

// Both maps are keyed by command name. writes has an entry for each command sent, plus
// open_downloads_folder; replies has one only for a sample that succeeded.
struct Recorded {
  std::map<std::string, bool> writes;
  std::map<std::string, Json> replies;
};

const Recorded& record_samples() {
  // An immediately invoked lambda in a function-local static, so the sweep over the table runs
  // once per program however many tests ask for it.
  static const Recorded recorded = [] {
    Recorded r;
    for (const wendle_finance_lib::bridge::Command& c : wendle_finance_lib::bridge::command_table()) {
      const std::string name(c.name);
      // Recorded as not writing without being sent. It therefore never appears in replies.
      if (name == "open_downloads_folder") {
        r.writes[name] = false;
        continue;
      }
      if (!samples().count(name)) {
        ADD_FAILURE() << "no sample request for the command " << name << " (support/command_writes.cpp)";
        continue;
      }
      // A fresh app per command keeps one command's writes from changing the data the next one
      // sees. It is built before the observer is installed, so seeding and start-up statements are
      // not counted.
      SampleApp sample;
      portfolio_core::db::set_prepare_observer(note_write);
      // The hook clears `wrote` after the arguments are made, so only statements prepared while
      // the command answers are counted.
      Answer answer = sample.send(name, [] { wrote.store(false); });
      // Cleared right after the answer, so later apps and tests run without the observer.
      portfolio_core::db::set_prepare_observer(nullptr);
      // Recorded whether or not the answer succeeded. Only the reply below is skipped when it
      // fails.
      r.writes[name] = wrote.load();
      if (!answer) {
        ADD_FAILURE() << "the sample request of " << name << " failed: " << answer.error();
        continue;
      }
      r.replies[name] = std::move(*answer);
    }
    return r;
  }();
  return recorded;
}

}  // namespace

// Triggers the one-time sweep on the first call of either accessor.
const std::map<std::string, bool>& record_command_writes() { return record_samples().writes; }

const std::map<std::string, Json>& record_command_replies() { return record_samples().replies; }

}  // namespace wendle_test
