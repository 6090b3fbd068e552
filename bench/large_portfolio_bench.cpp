// Times the commands the page sends at start and on opening each tab, the
// single writes, the sleeve histories and the proposal scan against a large
// portfolio built only through the import commands, and against the same
// portfolio at a tenth of its amounts. Every call goes through
// `wendle-harness --stdio`; the chart service is a fake on loopback.
//
//   large_portfolio_bench [--symbols N] [--accounts N] [--snapshots N] [--years N]
//                         [--trades N] [--flows N] [--sleeves N] [--sleeve-symbols N]
//                         [--db-dir DIR] [--harness PATH] [--first-load-only | --tab-only]
//                         [--no-steady-writes]
//
// Defaults: 2,000 symbols in 2 accounts, 300 snapshots over 10 years, 200,000
// trades, 5,000 cash flows, 50 sleeves of 40 symbols (plus the 3 the first
// import seeds). With --db-dir the built databases are kept there and reused
// by the next run with the same directory; without it they go to a temporary
// directory removed at the end.
//
// Each size is measured on a harness process started for it (after the
// build, when the database is new): its first Structure refresh (the sleeves,
// then every sleeve's four histories in the page's order, as the page's
// first load asks for them), with the first get_sleeve_value_history in it,
// is timed before anything else. A latency is the median of 5 warm calls
// (after one call that is not counted); the slowest of the 5 is printed next
// to it. The
// commands whose answer the connection keeps are also timed on their first
// call after a change to what they read: the median of 5, each after its own
// write (a market-data update for the export, a one-trade history import for the
// account summary and for the proposal scan, which adds 10 trades to a kept
// database per run).
//
// The in-market / ballast split of every snapshot follows the categories: a
// category edit that moves one symbol across it is timed among the writes; a
// lookup enrichment of every symbol (a quarter of them changing sides each
// call) is timed against the same two enrichers in one transaction without
// the split, on a copy of the database, where the migration step that splits
// every snapshot again is timed too.
//
// In process, on the full-size file: the proposal scan's read of its window
// (read_trade_window, 365 days, every account; median of 5 warm calls), and
// the sleeve histories under steady writes on a copy grown to 1.8 M holding
// rows (bench/large_portfolio/steady_writes.h): 60 s without the writes,
// then 60 s with them, each on a connection of its own.
//
// The Decisions tab at 225 confirmed decisions, on a copy of each size's
// file (VACUUM INTO) with a harness of its own: proposals confirmed the way
// the page does until 225 are, the day's refresh once, then the tab's
// readings (list_allocation_decisions and get_counterfactual of every
// confirmed decision, one after another): the median of 5 warm passes with
// their spread, printed beside the version before's.
//
// With --first-load-only only the full size's first Structure refresh and
// the warm one after it are timed, with --tab-only only the full size's
// Decisions tab (either for a harness of another build, --harness: with one
// --db-dir, two builds are measured on copies of one file; the tab's copy,
// 225 decisions after the refresh, is kept in <size's dir>/decisions-tab for
// bench/compare_replies);
// --no-steady-writes leaves out the histories under steady writes.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commands/allocation_decisions.h"
#include "commands/price_date.h"
#include "db/connection.h"
#include "db/migrations.h"
#include "enrichment/enricher.h"
#include "enrichment/lookup.h"
#include "large_portfolio/harness_client.h"
#include "large_portfolio/portfolio_files.h"
#include "large_portfolio/steady_writes.h"
#include "support/fake_chart_server.h"

namespace {

namespace fs = std::filesystem;
using wendle_bench::Answer;
using wendle_bench::HarnessClient;
using wendle_bench::Json;
using wendle_bench::Sizes;
using wendle_bench::SteadyRun;

constexpr int kWarmCalls = 5;
// The write probe of a category edit that moves one symbol across the split.
constexpr const char* kSplitEdit = "update_symbol_category (across the split)";
constexpr int kConfirmedDecisions = 5;
constexpr int kTabDecisions = 225;
// The Decisions tab's readings after the refresh with 225 decisions, full
// size, as the version before gave them (the median of 5 warm passes): alone
// on a quiet machine; then on a busy one, run in turn with this build five
// times on copies of one file (--tab-only, the spread of the five medians),
// and the instructions of one get_counterfactual under callgrind (the same
// passes, the function's inclusive count over its 1,350 calls) against this
// build's.
constexpr const char* kTabBefore =
    "81-95 ms alone; in turn with this build 313-352 ms against 129-174 ms; one get_counterfactual "
    "0.31 ms alone, 5.68 M instructions against 1.44 M";

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Timing {
  double median = 0, slowest = 0;
  std::string error;  // set when a call failed
};

// One timed command; `args` is built after the database exists.
struct Probe {
  std::string group;  // "start", "performance", "structure", "decisions", "holding", "write"
  std::string name;   // the label printed (the command name, with a note for variants)
  std::string cmd;
  std::function<Json(int call)> args;
};

Timing summarise(std::vector<double> ms) {
  Timing t;
  std::sort(ms.begin(), ms.end());
  t.median = ms[ms.size() / 2];
  t.slowest = ms.back();
  return t;
}

Timing time_probe(HarnessClient& harness, const Probe& p) {
  std::vector<double> ms;
  for (int call = 0; call <= kWarmCalls; ++call) {
    Answer a = harness.call(p.cmd, p.args(call));
    if (!a.ok) return Timing{0, 0, a.error};
    if (call > 0) ms.push_back(a.ms);
  }
  return summarise(ms);
}

// Fails loudly: the benchmark has no use for a half-built database.
Answer must(HarnessClient& harness, const std::string& cmd, const Json& args = Json::object()) {
  Answer a = harness.call(cmd, args);
  if (!a.ok) {
    std::fprintf(stderr, "%s failed: %s\n", cmd.c_str(), a.error.c_str());
    std::exit(1);
  }
  return a;
}

std::string sleeve_id(int i) {
  char id[32];
  std::snprintf(id, sizeof id, "bench-sleeve-%02d", i);
  return id;
}

std::string describe(const Sizes& s) {
  char text[256];
  std::snprintf(text, sizeof text,
                "%d symbols in %d accounts, %d snapshots over %d years, %d trades, %d cash flows, "
                "%d sleeves of %d symbols + 3 seeded",
                s.symbols, s.accounts, s.snapshots, s.years, s.trades, s.flows, s.sleeves, s.sleeve_symbols);
  return text;
}

// Confirms proposals the way the page does until `wanted` decisions are
// confirmed (fewer when the scan finds fewer); answers how many are.
int confirm_until(HarnessClient& harness, int wanted) {
  auto confirmed_count = [&] {
    int n = 0;
    for (const Json& d : must(harness, "list_allocation_decisions", {{"status", nullptr}}).reply)
      n += d["status"] == "confirmed";
    return n;
  };
  int confirmed = confirmed_count();
  while (confirmed < wanted) {
    Answer proposals =
        must(harness, "propose_allocation_decisions", {{"accountId", nullptr}, {"lookbackDays", 365}});
    if (proposals.reply.empty()) break;
    for (const Json& p : proposals.reply) {
      if (confirmed == wanted) break;
      Json legs = Json::array();
      for (const Json& l : p["legs"])
        legs.push_back(
            {{"transaction_id", l["transaction_id"]},
             {"role", l["action_type"] == "SELL" ? "source" : "destination"},
             {"amount_attributed", l["amount_attributed"].is_number() ? l["amount_attributed"] : Json(0)}});
      Json input = {{"account_id", p["account_id"]},
                    {"name", "Decision " + std::to_string(confirmed)},
                    {"notes", nullptr},
                    {"idle_start", p["idle_start"]},
                    {"idle_end", p["idle_end"]},
                    {"confidence_score", p["confidence_score"]},
                    {"confidence_factors_json", p.value("confidence_factors", Json::object()).dump()},
                    {"destination_type", p.value("destination_type", Json("security"))},
                    {"legs", legs}};
      must(harness, "confirm_allocation_decision", {{"input", input}});
      ++confirmed;
    }
  }
  return confirmed;
}

// Builds the portfolio through the commands; prints what each stage took.
void build(HarnessClient& harness, const Sizes& sizes, const fs::path& files_dir) {
  wendle_bench::PortfolioFiles files(sizes, files_dir);
  auto start = std::chrono::steady_clock::now();
  double first_ms = 0, last_ms = 0;
  for (int k = 0; k < sizes.snapshots; ++k) {
    Answer a = must(harness, "import_fidelity_csvs", {{"csvPaths", files.write_positions(k)}});
    if (k == 0) first_ms = a.ms;
    last_ms = a.ms;
  }
  std::printf("  positions: %d imports in %.1f s (first %.0f ms, last %.0f ms)\n", sizes.snapshots,
              seconds_since(start), first_ms, last_ms);

  start = std::chrono::steady_clock::now();
  Answer history = must(harness, "import_transaction_csvs", {{"csvPaths", files.write_histories()}});
  std::printf("  history: %.1f s, %s trades and %s flows stored, %s and %s duplicates\n",
              seconds_since(start), history.reply.value("total_transactions_imported", Json()).dump().c_str(),
              history.reply.value("flows_imported", Json()).dump().c_str(),
              history.reply.value("duplicates_skipped", Json()).dump().c_str(),
              history.reply.value("flows_duplicates_skipped", Json()).dump().c_str());

  start = std::chrono::steady_clock::now();
  for (int i = 0; i < sizes.sleeves; ++i) {
    must(harness, "create_sleeve",
         {{"sleeveId", sleeve_id(i)},
          {"name", "Sleeve " + std::to_string(i)},
          {"role", nullptr},
          {"notesMarkdown", nullptr}});
    for (int j = 0; j < sizes.sleeve_symbols; ++j) {
      const int symbol = i * sizes.sleeve_symbols + j;
      if (symbol >= sizes.symbols) break;
      must(harness, "add_symbol_to_sleeve",
           {{"sleeveId", sleeve_id(i)}, {"symbol", wendle_bench::symbol_name(symbol)}});
    }
  }
  std::printf("  sleeves: %.1f s\n", seconds_since(start));

  must(harness, "set_account_alias",
       {{"input", {{"account_id", wendle_bench::account_id(0)}, {"display_name", "Brokerage"}}}});
  must(harness, "fetch_benchmark_data_cmd");

  // Confirm a few proposals the way the page does, so the tab has
  // counterfactuals to load.
  Answer proposals =
      must(harness, "propose_allocation_decisions", {{"accountId", nullptr}, {"lookbackDays", 365}});
  const int confirmed = confirm_until(harness, kConfirmedDecisions);
  std::printf("  %zu proposals, %d confirmed\n", proposals.reply.size(), confirmed);
}

struct DecisionsTab {
  int decisions = 0;
  double refresh_ms = 0;    // the day's refresh, once
  Timing pass;              // the list and every counterfactual, one after another
  double pass_fastest = 0;  // the spread's low end
  Timing one;               // one get_counterfactual within the passes
  std::string error;
};

// The tab at kTabDecisions decisions on a copy of `dir`'s file, removed at
// the end unless `keep`.
DecisionsTab decisions_tab(const fs::path& dir, const std::string& harness_path,
                           const wendle_test::FakeChartServer& chart, bool keep) {
  DecisionsTab out;
  const fs::path tab = dir / "decisions-tab", data = tab / "data", cache = tab / "cache";
  fs::remove_all(tab);
  fs::create_directories(data);
  fs::create_directories(cache);
  {
    auto conn = portfolio_core::db::open_connection((dir / "data" / "portfolio.db").string());
    if (!conn) {
      out.error = "the file could not be opened: " + conn.error().display();
      return out;
    }
    auto copied = conn->execute_batch("VACUUM INTO '" + (data / "portfolio.db").string() + "'");
    if (!copied) {
      out.error = "the copy failed: " + copied.error().text();
      return out;
    }
  }
  HarnessClient harness(harness_path,
                        {"--data-dir", data.string(), "--cache-dir", cache.string(), "--resource-dir",
                         (dir / "res").string(), "--chart-base-url", chart.base_url(), "--stdio"});
  out.decisions = confirm_until(harness, kTabDecisions);
  Answer refreshed = harness.call("refresh_decision_source_prices");
  if (!refreshed.ok) {
    out.error = "the refresh failed: " + refreshed.error;
    return out;
  }
  out.refresh_ms = refreshed.ms;
  std::vector<double> passes, ones;
  for (int call = 0; call <= kWarmCalls; ++call) {
    Answer listed = harness.call("list_allocation_decisions", {{"status", nullptr}});
    if (!listed.ok) {
      out.error = listed.error;
      return out;
    }
    double ms = listed.ms;
    for (const Json& d : listed.reply) {
      if (d["status"] != "confirmed") continue;
      Answer cf = harness.call("get_counterfactual", {{"decisionId", d["id"]}});
      if (!cf.ok) {
        out.error = cf.error;
        return out;
      }
      ms += cf.ms;
      if (call > 0) ones.push_back(cf.ms);
    }
    if (call > 0) passes.push_back(ms);
  }
  out.pass = summarise(passes);
  out.pass_fastest = *std::min_element(passes.begin(), passes.end());
  out.one = summarise(ones);
  harness.call("health_check");
  if (!keep) fs::remove_all(tab);
  return out;
}

void print_tab(const char* size, const DecisionsTab& t) {
  if (!t.error.empty()) {
    std::printf("  %-9s the Decisions tab failed: %s\n", size, t.error.c_str());
    return;
  }
  std::printf(
      "  %-9s %d decisions, the day's refresh %.0f ms; the tab's readings %.1f ms (%.1f-%.1f ms), "
      "one get_counterfactual %.2f ms\n",
      size, t.decisions, t.refresh_ms, t.pass.median, t.pass_fastest, t.pass.slowest, t.one.median);
}

std::vector<Probe> probes(HarnessClient& harness, const Sizes& sizes) {
  Answer history = must(harness, "get_portfolio_history", {{"days", nullptr}});
  const Json& snaps = history.reply;
  const Json newest = snaps.at(0)["snapshot_id"];
  const Json previous = snaps.at(1)["snapshot_id"];
  const Json oldest = snaps.at(snaps.size() - 1)["snapshot_id"];
  Answer decisions = must(harness, "list_allocation_decisions", {{"status", nullptr}});
  Json decision = decisions.reply.empty() ? Json(0) : decisions.reply.at(0)["id"];
  Answer flows = must(harness, "list_cash_flows", {{"startDate", nullptr}, {"endDate", nullptr}});
  const Json flow = flows.reply.at(0)["id"];
  const std::string sleeve = sleeve_id(0);
  const std::string symbol = wendle_bench::symbol_name(0);
  const std::string moved = wendle_bench::symbol_name(std::min(sizes.sleeve_symbols, sizes.symbols) - 1);
  const std::string across = wendle_bench::symbol_name(std::min(1, sizes.symbols - 1));
  auto fixed = [](Json args) { return [args](int) { return args; }; };
  auto alternate = [](Json a, Json b) { return [a, b](int call) { return call % 2 ? a : b; }; };

  std::time_t now = std::time(nullptr);
  char today[16], year_ago[16];
  std::strftime(today, sizeof today, "%Y-%m-%d", std::gmtime(&now));
  std::time_t before = now - 364 * 86400;
  std::strftime(year_ago, sizeof year_ago, "%Y-%m-%d", std::gmtime(&before));

  return {
      {"start", "health_check", "health_check", fixed(Json::object())},
      {"start", "get_onboarding_state", "get_onboarding_state", fixed(Json::object())},
      {"start", "list_account_aliases", "list_account_aliases", fixed(Json::object())},
      {"start", "list_account_id_summary", "list_account_id_summary", fixed(Json::object())},
      {"start", "get_portfolio_data", "get_portfolio_data", fixed(Json::object())},
      {"start", "get_portfolio_history", "get_portfolio_history", fixed({{"days", nullptr}})},
      {"start", "get_snapshot_holdings (newest)", "get_snapshot_holdings", fixed({{"snapshotId", newest}})},
      {"start", "get_snapshot_holdings (previous)", "get_snapshot_holdings",
       fixed({{"snapshotId", previous}})},
      {"start", "get_sleeves", "get_sleeves", fixed(Json::object())},
      {"start", "list_cashlike_inclusions", "list_cashlike_inclusions", fixed(Json::object())},
      {"start", "list_categories", "list_categories", fixed(Json::object())},
      {"performance", "get_snapshots_summary", "get_snapshots_summary", fixed(Json::object())},
      {"performance", "get_portfolio_changes", "get_portfolio_changes", fixed({{"days", nullptr}})},
      {"performance", "get_snapshot_holdings (oldest)", "get_snapshot_holdings",
       fixed({{"snapshotId", oldest}})},
      {"performance", "get_modified_dietz", "get_modified_dietz", fixed({{"days", nullptr}})},
      {"performance", "get_benchmark_data_cmd", "get_benchmark_data_cmd", fixed({{"indexSymbol", "^GSPC"}})},
      {"performance", "get_portfolio_changes_by_id", "get_portfolio_changes_by_id",
       fixed({{"oldSnapshotId", previous}, {"newSnapshotId", newest}})},
      {"structure", "get_sleeve_value_history", "get_sleeve_value_history", fixed({{"sleeveId", sleeve}})},
      {"structure", "get_sleeve_transactions", "get_sleeve_transactions", fixed({{"sleeveId", sleeve}})},
      {"structure", "get_sleeve_performance_history", "get_sleeve_performance_history",
       fixed({{"sleeveId", sleeve}})},
      {"structure", "get_sleeve_symbol_history", "get_sleeve_symbol_history", fixed({{"sleeveId", sleeve}})},
      {"decisions", "list_allocation_decisions", "list_allocation_decisions", fixed({{"status", nullptr}})},
      {"decisions", "get_counterfactual", "get_counterfactual", fixed({{"decisionId", decision}})},
      {"decisions", "refresh_decision_source_prices", "refresh_decision_source_prices",
       fixed(Json::object())},
      {"decisions", "propose_allocation_decisions", "propose_allocation_decisions",
       fixed({{"accountId", nullptr}, {"lookbackDays", 365}})},
      {"holding", "get_transactions_for_symbol", "get_transactions_for_symbol",
       fixed({{"symbol", symbol}, {"startDate", year_ago}, {"endDate", today}})},
      {"holding", "get_symbol_price_history", "get_symbol_price_history",
       fixed({{"symbol", symbol}, {"days", nullptr}})},
      {"holding", "get_aggregated_transactions_for_symbol", "get_aggregated_transactions_for_symbol",
       fixed({{"symbol", symbol}, {"startDate", nullptr}, {"endDate", nullptr}})},
      {"write", "update_symbol_category", "update_symbol_category",
       alternate({{"symbol", symbol}, {"newCategory", "U.S. Equity"}},
                 {{"symbol", symbol}, {"newCategory", "International Equity"}})},
      {"write", kSplitEdit, "update_symbol_category",
       alternate({{"symbol", across}, {"newCategory", "U.S. Equity"}},
                 {{"symbol", across}, {"newCategory", "Intermediate Core Bond"}})},
      {"write", "update_sleeve", "update_sleeve",
       alternate(
           {{"sleeveId", sleeve}, {"name", "Sleeve 0"}, {"role", nullptr}, {"notesMarkdown", nullptr}},
           {{"sleeveId", sleeve}, {"name", "Sleeve zero"}, {"role", nullptr}, {"notesMarkdown", nullptr}})},
      {"write", "set_account_alias", "set_account_alias",
       alternate({{"input", {{"account_id", wendle_bench::account_id(0)}, {"display_name", "Brokerage"}}}},
                 {{"input", {{"account_id", wendle_bench::account_id(0)}, {"display_name", "Main"}}}})},
      {"write", "toggle_cash_flow_performance", "toggle_cash_flow_performance",
       alternate({{"id", flow}, {"included", true}}, {{"id", flow}, {"included", false}})},
      // Each call of one undoes the other's, so the two alternate.
      {"write", "remove_symbol_from_sleeve", "remove_symbol_from_sleeve",
       fixed({{"sleeveId", sleeve}, {"symbol", moved}})},
      {"write", "add_symbol_to_sleeve", "add_symbol_to_sleeve",
       fixed({{"sleeveId", sleeve}, {"symbol", moved}})},
  };
}

// Times a probe; remove/add of the same symbol are timed as alternating pairs.
std::map<std::string, Timing> time_all(HarnessClient& harness, const std::vector<Probe>& list) {
  std::map<std::string, Timing> out;
  const Probe* remove = nullptr;
  for (const Probe& p : list) {
    if (p.cmd == "remove_symbol_from_sleeve") {
      remove = &p;
      continue;
    }
    if (p.cmd == "add_symbol_to_sleeve" && remove) {
      std::vector<double> removes, adds;
      std::string error;
      for (int call = 0; call <= kWarmCalls && error.empty(); ++call) {
        Answer r = harness.call(remove->cmd, remove->args(call));
        Answer a = harness.call(p.cmd, p.args(call));
        if (!r.ok) error = r.error;
        if (!a.ok) error = a.error;
        if (call > 0) {
          removes.push_back(r.ms);
          adds.push_back(a.ms);
        }
      }
      out[remove->name] = error.empty() ? summarise(removes) : Timing{0, 0, error};
      out[p.name] = error.empty() ? summarise(adds) : Timing{0, 0, error};
      continue;
    }
    out[p.name] = time_probe(harness, p);
  }
  return out;
}

struct StructureRefresh {
  double ms = 0;              // the sleeves, then every sleeve's four histories
  double first_value_ms = 0;  // the first get_sleeve_value_history in it
};

// The Structure tab's refresh: the sleeves, then the four histories of every
// sleeve in the page's order, one call after another (the harness answers
// them in order).
StructureRefresh structure_refresh(HarnessClient& harness) {
  StructureRefresh out;
  auto start = std::chrono::steady_clock::now();
  Answer sleeves = must(harness, "get_sleeves");
  for (const Json& s : sleeves.reply) {
    const Json args = {{"sleeveId", s["sleeveId"]}};
    for (const char* cmd : {"get_sleeve_value_history", "get_sleeve_transactions",
                            "get_sleeve_performance_history", "get_sleeve_symbol_history"}) {
      Answer a = must(harness, cmd, args);
      if (out.first_value_ms == 0 && std::string(cmd) == "get_sleeve_value_history")
        out.first_value_ms = a.ms;
    }
  }
  out.ms = seconds_since(start) * 1000;
  return out;
}

// The commands timed on their first call after a change, in printing order.
// The proposal scan keeps its last reply too; its first call after a change
// is the whole scan, printed here but outside the 60 ms goal (its goal is
// for the calls the table above times).
const char* const kFirstAfterChange[] = {"get_portfolio_data", "export_portfolio_json",
                                         "list_account_id_summary", "propose_allocation_decisions"};
constexpr const char* kScanAfterChange = "propose_allocation_decisions";

// The median of 5 first calls of each of kFirstAfterChange, each call after
// a write that changes a table its answer is read from.
std::map<std::string, Timing> first_calls_after_change(HarnessClient& harness, const fs::path& files_dir) {
  fs::create_directories(files_dir);
  const wendle_bench::PortfolioFiles files(Sizes{}, files_dir);
  const std::string symbol = wendle_bench::symbol_name(0);
  // A price this run has not stored yet, so that every import adds its trade.
  const double base_price = 1000 + static_cast<double>(std::time(nullptr) % 100000) / 100;
  std::map<std::string, Timing> out;
  int change = 0;
  for (const char* cmd : kFirstAfterChange) {
    const bool trades = std::string(cmd) == "list_account_id_summary" || std::string(cmd) == kScanAfterChange;
    std::vector<double> ms;
    for (int call = 0; call < kWarmCalls; ++call, ++change) {
      if (trades) {
        must(harness, "import_transaction_csvs",
             {{"csvPaths",
               {files.write_single_trade(wendle_bench::account_id(0), symbol,
                                         base_price + change * 0.0001)}}});
      } else {
        must(harness, "update_market_data_fields",
             {{"updates", Json::array({{{"symbol", symbol}, {"trailing_pe", 10.0 + change}}})}});
      }
      Answer a = harness.call(cmd);
      if (!a.ok) {
        out[cmd] = Timing{0, 0, a.error};
        break;
      }
      ms.push_back(a.ms);
    }
    if (!out.count(cmd)) out[cmd] = summarise(ms);
  }
  fs::remove_all(files_dir);
  return out;
}

// The enrichment that keeps every snapshot's split with the categories, and
// the migration step that splits every snapshot again.
struct SplitTimings {
  Timing enrich;         // through the harness, a quarter of the symbols changing sides each call
  Timing enrich_same;    // the same file again: nothing changes sides
  Timing enrich_eighth;  // an eighth of the symbols changing sides each call
  Timing bare;           // the two enrichers in one transaction on a copy, without the split
  double migrate_from_before_ms = 0;  // every step, on a database from before the re-split step
  double migrate_without_key_ms = 0;  // every step, the re-split included
  double migrate_with_key_ms = 0;     // every step, the re-split skipped
  double largest_difference = 0;      // of the copy's re-split from the splits kept by the commands
  std::string error;
};

// Each snapshot's (in-market, ballast) by id, as stored in `conn`.
std::map<int64_t, std::pair<double, double>> stored_splits(portfolio_core::db::Connection& conn) {
  std::map<int64_t, std::pair<double, double>> out;
  auto rows =
      conn.query_all("SELECT snapshot_id, in_market_value, ballast_value FROM portfolio_snapshots",
                     [](const portfolio_core::db::Row& r)
                         -> portfolio_core::db::DbResult<std::pair<int64_t, std::pair<double, double>>> {
                       WENDLE_TRY_ASSIGN(int64_t id, r.get<int64_t>(0));
                       WENDLE_TRY_ASSIGN(double in_market, r.get<double>(1));
                       WENDLE_TRY_ASSIGN(double ballast, r.get<double>(2));
                       return std::make_pair(id, std::make_pair(in_market, ballast));
                     });
  if (rows)
    for (auto& [id, split] : *rows) out[id] = split;
  return out;
}

SplitTimings split_timings(HarnessClient& harness, const Sizes& sizes, const fs::path& dir) {
  namespace enricher = portfolio_core::enrichment::enricher;
  SplitTimings out;
  auto failed = [&out](std::string error) {
    out.error = std::move(error);
    return out;
  };
  const fs::path files_dir = dir / "lookup-files";
  const wendle_bench::PortfolioFiles files(sizes, files_dir);
  const std::string lookup[3] = {files.write_lookup(0), files.write_lookup(1), files.write_lookup(2)};
  auto enrich = [&](int variant) {
    return harness.call("enrich_portfolio_with_categories", {{"lookupCsvPath", lookup[variant]}});
  };

  // One call that is not counted, then the two files in turn.
  std::vector<double> ms;
  for (int call = 0; call <= kWarmCalls && out.error.empty(); ++call) {
    Answer a = enrich(call % 2);
    if (!a.ok) out.error = a.error;
    if (call > 0) ms.push_back(a.ms);
  }
  if (!out.error.empty()) return out;
  out.enrich = summarise(ms);
  const int last = kWarmCalls % 2;
  ms.clear();
  for (int call = 0; call < kWarmCalls && out.error.empty(); ++call) {
    Answer a = enrich(last);
    if (!a.ok) out.error = a.error;
    ms.push_back(a.ms);
  }
  if (!out.error.empty()) return out;
  out.enrich_same = summarise(ms);
  // Between a file with no bond fund and one with an eighth of them, then
  // back to the last file (which the copy below ends with too).
  ms.clear();
  for (int call = 0; call <= kWarmCalls && out.error.empty(); ++call) {
    Answer a = enrich(call == kWarmCalls ? last : call % 2 ? last : 2);
    if (!a.ok) out.error = a.error;
    if (call < kWarmCalls) ms.push_back(a.ms);
  }
  if (!out.error.empty()) return out;
  out.enrich_eighth = summarise(ms);

  // The harness holds no transaction between calls, so the file is whole.
  const fs::path copy = dir / "split-copy.db";
  fs::copy_file(dir / "data" / "portfolio.db", copy, fs::copy_options::overwrite_existing);
  {
    auto conn = portfolio_core::db::open_connection(copy.string());
    if (!conn) return failed(conn.error().display());
    ms.clear();
    // The same calls in the same order as through the harness.
    for (int call = 0; call <= kWarmCalls && out.error.empty(); ++call) {
      auto start = std::chrono::steady_clock::now();
      auto records = portfolio_core::enrichment::lookup::load_lookup_csv(lookup[call % 2]);
      auto tx = portfolio_core::db::WriteTransaction::begin(*conn);
      if (!records || !tx) {
        out.error = "the bare enrichment could not start";
        break;
      }
      auto categories = enricher::enrich_categories(*conn, *records);
      auto market = enricher::enrich_market_data(
          *conn, *records, wendle_finance_lib::commands::price_date_at(std::chrono::system_clock::now()));
      auto committed = tx->commit();
      if (!categories || !market || !committed) out.error = "the bare enrichment failed";
      if (call > 0) ms.push_back(seconds_since(start) * 1000);
    }
    if (!out.error.empty()) return out;
    out.bare = summarise(ms);

    // The copy's splits were left as they were by the bare enrichment; the
    // step splits them again from the holding rows: first as on a database
    // from before the step (without its index), then with the index in place,
    // then as every later start does (the key present, nothing split).
    double* figures[] = {&out.migrate_from_before_ms, &out.migrate_without_key_ms, &out.migrate_with_key_ms};
    const char* undo[] = {
        "DROP INDEX idx_history_symbol_values; DELETE FROM app_state WHERE key = 'snapshots.split_rule';",
        "DELETE FROM app_state WHERE key = 'snapshots.split_rule';", ""};
    for (int i = 0; i < 3; ++i) {
      if (!conn->execute_batch(undo[i])) return failed("the copy could not be set back");
      auto start = std::chrono::steady_clock::now();
      if (auto m = wendle_finance_lib::db::migrations::run_migrations(*conn); !m)
        return failed(m.error().display());
      *figures[i] = seconds_since(start) * 1000;
    }

    auto kept = portfolio_core::db::open_connection((dir / "data" / "portfolio.db").string());
    if (!kept) return failed(kept.error().display());
    const auto resplit = stored_splits(*conn);
    const auto followed = stored_splits(*kept);
    if (resplit.size() != followed.size()) return failed("the copy has other snapshots");
    for (const auto& [id, split] : followed) {
      auto found = resplit.find(id);
      if (found == resplit.end()) return failed("the copy has other snapshots");
      const auto& other = found->second;
      out.largest_difference = std::max({out.largest_difference, std::abs(split.first - other.first),
                                         std::abs(split.second - other.second)});
    }
  }
  fs::remove(copy);
  fs::remove_all(files_dir);
  return out;
}

struct Run {
  Sizes sizes;
  std::vector<Probe> order;
  std::map<std::string, Timing> timings;
  std::map<std::string, Timing> after_change;
  SplitTimings split;
  StructureRefresh first_structure;  // the refresh right after start, before any other call
  double structure_ms = 0;
  int sleeves = 0;
  Timing trade_window;  // read_trade_window in process, 365 days, every account
  DecisionsTab tab;     // the Decisions tab at 225 decisions, on a copy
  SteadyRun steady_without, steady_with;
  int64_t steady_rows = 0;
  std::string steady_error;
};

bool make_migrated_database(const fs::path& path) {
  fs::create_directories(path.parent_path());
  auto conn = portfolio_core::db::open_connection(path.string());
  return conn && wendle_finance_lib::db::migrations::run_migrations(*conn);
}

// The window of the proposal scan, read in process: the median of 5 warm calls.
Timing trade_window_timing(const fs::path& file) {
  auto conn = portfolio_core::db::open_connection(file.string());
  if (!conn) return Timing{0, 0, conn.error().display()};
  std::vector<double> ms;
  for (int call = 0; call <= kWarmCalls; ++call) {
    auto start = std::chrono::steady_clock::now();
    auto rows =
        wendle_finance_lib::commands::allocation_decisions::read_trade_window(*conn, std::nullopt, 365);
    if (!rows) return Timing{0, 0, rows.error().text()};
    if (call > 0) ms.push_back(seconds_since(start) * 1000);
  }
  return summarise(ms);
}

constexpr double kSteadySeconds = 60;
constexpr int64_t kSteadyRows = 1'500'000;

// The histories under steady writes, on a copy of the full-size file grown
// to kSteadyRows holding rows or more (kept in `dir` for the next run).
void steady_timings(Run& run, const fs::path& dir, const Sizes& sizes) {
  const fs::path grown_dir = dir / "grown", grown = grown_dir / "portfolio.db";
  fs::create_directories(grown_dir);
  if (!fs::exists(dir / "grown-built")) {
    run.steady_rows =
        wendle_bench::grown_copy(dir / "data" / "portfolio.db", grown, kSteadyRows, run.steady_error);
    if (run.steady_rows < 0) return;
    std::FILE* mark = std::fopen((dir / "grown-built").c_str(), "w");
    if (mark) std::fclose(mark);
  }
  {
    auto conn = portfolio_core::db::open_connection(grown.string());
    auto rows = conn ? conn->query_row("SELECT count(*) FROM holding_history",
                                       [](const portfolio_core::db::Row& r) { return r.get<int64_t>(0); })
                     : portfolio_core::db::DbResult<int64_t>(0);
    run.steady_rows = rows ? *rows : 0;
  }
  const std::string sleeves[3] = {sleeve_id(0), sleeve_id(1), sleeve_id(2)};
  const std::string symbol = wendle_bench::symbol_name(std::min(2 * sizes.sleeve_symbols, sizes.symbols - 1));
  const fs::path demo = dir / "res" / "resources" / "demo.db";
  run.steady_without = wendle_bench::steady_reads(demo, grown, sleeves, symbol, false, kSteadySeconds);
  run.steady_with = wendle_bench::steady_reads(demo, grown, sleeves, symbol, true, kSteadySeconds);
}

// What one size's run measures.
enum class Scope { Everything, FirstLoad, Tab };

Run measure(const Sizes& sizes, const fs::path& dir, const std::string& harness_path,
            wendle_test::FakeChartServer& chart, Scope scope, bool steady) {
  std::printf("== %s\n", describe(sizes).c_str());
  const fs::path data = dir / "data", cache = dir / "cache", res = dir / "res";
  const bool reuse = fs::exists(dir / "built");
  if (!reuse) {
    fs::remove_all(dir);
    if (!make_migrated_database(res / "resources" / "demo.db")) {
      std::fprintf(stderr, "could not make the demo database\n");
      std::exit(1);
    }
    fs::create_directories(data);
    fs::create_directories(cache);
  }
  const std::vector<std::string> args = {"--data-dir",       data.string(),    "--cache-dir",
                                         cache.string(),     "--resource-dir", res.string(),
                                         "--chart-base-url", chart.base_url(), "--stdio"};
  if (!reuse) {
    HarnessClient builder(harness_path, args);
    auto start = std::chrono::steady_clock::now();
    build(builder, sizes, dir / "files");
    fs::remove_all(dir / "files");
    std::FILE* mark = std::fopen((dir / "built").c_str(), "w");
    if (mark) std::fclose(mark);
    std::printf("  built in %.1f s\n", seconds_since(start));
  } else {
    std::printf("  reusing %s\n", dir.c_str());
  }
  Run run;
  run.sizes = sizes;
  if (scope == Scope::Tab) {
    run.tab = decisions_tab(dir, harness_path, chart, true);
    return run;
  }
  HarnessClient harness(harness_path, args);
  // Every sleeve's histories first, as the page's first load asks for them:
  // the warm timings below start from the state the page then leaves.
  run.first_structure = structure_refresh(harness);
  if (scope == Scope::FirstLoad) {
    run.structure_ms = structure_refresh(harness).ms;
    return run;
  }
  run.order = probes(harness, sizes);
  run.timings = time_all(harness, run.order);
  run.sleeves = static_cast<int>(must(harness, "get_sleeves").reply.size());
  run.structure_ms = structure_refresh(harness).ms;
  run.after_change = first_calls_after_change(harness, dir / "change-files");
  run.split = split_timings(harness, sizes, dir);
  run.trade_window = trade_window_timing(data / "portfolio.db");
  run.tab = decisions_tab(dir, harness_path, chart, false);
  if (steady) steady_timings(run, dir, sizes);
  return run;
}

void print_first_load(const Run& run) {
  std::printf(
      "first Structure refresh of a fresh process (the sleeves, then 4 histories x each sleeve): %.0f ms, "
      "its first get_sleeve_value_history %.1f ms; warm refresh %.0f ms\n",
      run.first_structure.ms, run.first_structure.first_value_ms, run.structure_ms);
}

void print(const Run& full, const Run& tenth) {
  std::printf("\n%-12s %-40s %10s %10s %10s %10s %8s\n", "group", "command", "full med", "full max",
              "1/10 med", "1/10 max", "growth");
  double sleeve_four = 0;
  bool growth_ok = true, start_ok = true, writes_ok = true;
  for (const Probe& p : full.order) {
    const Timing& f = full.timings.at(p.name);
    const Timing& t = tenth.timings.at(p.name);
    if (!f.error.empty() || !t.error.empty()) {
      std::printf("%-12s %-40s failed: %s\n", p.group.c_str(), p.name.c_str(),
                  (f.error.empty() ? t.error : f.error).c_str());
      continue;
    }
    const double growth = t.median > 0 ? f.median / t.median : 0;
    std::printf("%-12s %-40s %8.2fms %8.2fms %8.2fms %8.2fms %7.1fx\n", p.group.c_str(), p.name.c_str(),
                f.median, f.slowest, t.median, t.slowest, growth);
    if (p.group == "structure") sleeve_four += f.median;
    const bool page =
        p.group == "start" || p.group == "performance" || p.group == "decisions" || p.group == "structure";
    if (page && p.name != "propose_allocation_decisions" && p.name != "refresh_decision_source_prices" &&
        f.median > 50)
      start_ok = false;
    if ((page || p.group == "write") && f.median >= 5 && growth > 13) growth_ok = false;
    if (p.group == "write" && f.median > 2 * t.median) writes_ok = false;
  }
  std::printf(
      "\nstructure refresh, the sleeves and 4 histories x %d sleeves one after another: full %.0f ms (first "
      "after start %.0f ms), 1/10 (%d sleeves) %.0f ms (first %.0f ms)\n",
      full.sleeves, full.structure_ms, full.first_structure.ms, tenth.sleeves, tenth.structure_ms,
      tenth.first_structure.ms);
  std::printf("  full size: ");
  print_first_load(full);
  std::printf(
      "\nthe Decisions tab after the day's refresh, %d decisions (the version before, full size: %s):\n",
      kTabDecisions, kTabBefore);
  print_tab("full", full.tab);
  print_tab("1/10", tenth.tab);
  if (full.trade_window.error.empty())
    std::printf(
        "\nthe proposal scan's window read in process (365 days, every account), median of %d: "
        "%.2f ms (max %.2f ms); propose_allocation_decisions through the harness %.2f ms\n",
        kWarmCalls, full.trade_window.median, full.trade_window.slowest,
        full.timings.at("propose_allocation_decisions").median);
  else
    std::printf("\nthe proposal scan's window read in process failed: %s\n", full.trade_window.error.c_str());
  if (!full.steady_error.empty() || !full.steady_with.error.empty() || !full.steady_without.error.empty()) {
    std::printf("\nsleeve histories under steady writes failed: %s%s%s\n", full.steady_error.c_str(),
                full.steady_without.error.c_str(), full.steady_with.error.c_str());
  } else if (full.steady_rows > 0) {
    auto line = [](const char* what, const SteadyRun& r) {
      std::printf(
          "  %-34s %6ld history calls, %4ld writes; holding loads %llu (started again %llu), "
          "%llu pieces aside, longest %.1f ms\n",
          what, r.histories, r.writes, static_cast<unsigned long long>(r.holding_loads),
          static_cast<unsigned long long>(r.restarts), static_cast<unsigned long long>(r.pieces),
          r.longest_piece_ms);
    };
    std::printf("\nsleeve histories of two sleeves in turn for %.0f s, %lld holding rows, in process:\n",
                kSteadySeconds, static_cast<long long>(full.steady_rows));
    line("without writes", full.steady_without);
    line("a membership write every 100 ms", full.steady_with);
    std::printf("  reads with the writes / without: %.2f\n",
                full.steady_without.histories > 0
                    ? static_cast<double>(full.steady_with.histories) / full.steady_without.histories
                    : 0.0);
  }
  std::printf("\nfirst call after a change, median of %d:\n", kWarmCalls);
  bool first_ok = true;
  for (const char* cmd : kFirstAfterChange) {
    const Timing& f = full.after_change.at(cmd);
    const Timing& t = tenth.after_change.at(cmd);
    if (!f.error.empty() || !t.error.empty()) {
      std::printf("  %-40s failed: %s\n", cmd, (f.error.empty() ? t.error : f.error).c_str());
      first_ok = false;
      continue;
    }
    std::printf("  %-40s full %8.2fms (max %8.2fms)   1/10 %8.2fms (max %8.2fms)\n", cmd, f.median, f.slowest,
                t.median, t.slowest);
    if (f.median > 60 && std::string(cmd) != kScanAfterChange) first_ok = false;
  }
  std::printf("\nthe split kept with the categories, median of %d (max):\n", kWarmCalls);
  bool split_ok = full.split.error.empty() && tenth.split.error.empty();
  if (!split_ok) {
    std::printf("  failed: %s\n", (full.split.error.empty() ? tenth.split.error : full.split.error).c_str());
  } else {
    auto line = [](const char* what, const Timing& f, const Timing& t) {
      std::printf("  %-58s full %8.2fms (%8.2fms)   1/10 %8.2fms (%8.2fms)\n", what, f.median, f.slowest,
                  t.median, t.slowest);
    };
    line("enrichment of every symbol, a quarter changing sides", full.split.enrich, tenth.split.enrich);
    line("enrichment of every symbol, an eighth changing sides", full.split.enrich_eighth,
         tenth.split.enrich_eighth);
    line("the same file again, no symbol changing sides", full.split.enrich_same, tenth.split.enrich_same);
    line("the two enrichers in one transaction, without the split", full.split.bare, tenth.split.bare);
    std::printf("  %-58s full %8.0fms             1/10 %8.0fms\n",
                "all migration steps on a database from before the step", full.split.migrate_from_before_ms,
                tenth.split.migrate_from_before_ms);
    std::printf("  %-58s full %8.0fms             1/10 %8.0fms\n",
                "all migration steps, the re-split included", full.split.migrate_without_key_ms,
                tenth.split.migrate_without_key_ms);
    std::printf("  %-58s full %8.0fms             1/10 %8.0fms\n",
                "all migration steps, the re-split skipped", full.split.migrate_with_key_ms,
                tenth.split.migrate_with_key_ms);
    std::printf("  largest difference of the re-split from the kept splits: full %.3g, 1/10 %.3g dollars\n",
                full.split.largest_difference, tenth.split.largest_difference);
  }
  const Timing& split_edit = full.timings.at(kSplitEdit);
  const Timing& propose = full.timings.at("propose_allocation_decisions");
  std::printf("targets at full size:\n");
  std::printf("  start and tab commands <= 50 ms ........................ %s\n",
              start_ok ? "met" : "NOT met");
  std::printf("  four sleeve histories of one sleeve <= 10 ms (%.2f ms) .. %s\n", sleeve_four,
              sleeve_four <= 10 ? "met" : "NOT met");
  std::printf("  propose_allocation_decisions <= 50 ms (%.2f ms) ........ %s\n", propose.median,
              propose.median <= 50 ? "met" : "NOT met");
  std::printf("  growth <= 13x for 10x data (commands >= 5 ms) .......... %s\n",
              growth_ok ? "met" : "NOT met");
  std::printf("  single writes within 2x of the 1/10 database ........... %s\n",
              writes_ok ? "met" : "NOT met");
  std::printf("  first call after a change <= 60 ms (but the scan) ...... %s\n",
              first_ok ? "met" : "NOT met");
  std::printf("  a category edit across the split <= 50 ms (%.2f ms) .... %s\n", split_edit.median,
              split_edit.error.empty() && split_edit.median <= 50 ? "met" : "NOT met");
  std::printf(
      "  enrichment within 2x of the enrichers alone (%.1fx) ..... %s\n",
      split_ok && full.split.bare.median > 0 ? full.split.enrich.median / full.split.bare.median : 0.0,
      split_ok && full.split.enrich.median <= 2 * full.split.bare.median ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Sizes sizes;
  std::string db_dir;
  std::string harness = WENDLE_HARNESS_PATH;
  Scope scope = Scope::Everything;
  bool steady = true;
  const std::map<std::string, int*> numbers = {
      {"--symbols", &sizes.symbols},     {"--accounts", &sizes.accounts},
      {"--snapshots", &sizes.snapshots}, {"--years", &sizes.years},
      {"--trades", &sizes.trades},       {"--flows", &sizes.flows},
      {"--sleeves", &sizes.sleeves},     {"--sleeve-symbols", &sizes.sleeve_symbols}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--first-load-only" || arg == "--tab-only") {
      scope = arg == "--tab-only" ? Scope::Tab : Scope::FirstLoad;
      continue;
    }
    if (arg == "--no-steady-writes") {
      steady = false;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "missing value for %s\n", arg.c_str());
      return 2;
    }
    const char* value = argv[++i];
    if (auto n = numbers.find(arg); n != numbers.end()) {
      *n->second = std::atoi(value);
      if (*n->second <= 0) {
        std::fprintf(stderr, "%s needs a positive number\n", arg.c_str());
        return 2;
      }
    } else if (arg == "--db-dir") {
      db_dir = value;
    } else if (arg == "--harness") {
      harness = value;
    } else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  const bool temporary = db_dir.empty();
  const fs::path dir =
      temporary ? fs::temp_directory_path() / ("large_portfolio_bench_" + std::to_string(::getpid()))
                : fs::path(db_dir);
  char size_key[64];
  std::snprintf(size_key, sizeof size_key, "%d-%d-%d-%d-%d-%d-%d-%d", sizes.symbols, sizes.accounts,
                sizes.snapshots, sizes.years, sizes.trades, sizes.flows, sizes.sleeves, sizes.sleeve_symbols);

  // A year of daily closes, for the benchmark index and every price the
  // decisions ask for.
  std::vector<std::pair<long long, std::optional<double>>> bars;
  const long long today = std::time(nullptr) / 86400 * 86400 + 14 * 3600 + 1800;
  for (int d = 3650; d >= 0; d -= 7) bars.emplace_back(today - d * 86400LL, 4000.0 + d % 300);
  wendle_test::FakeChartServer chart;
  chart.respond(200, wendle_test::chart_body(bars));

  if (scope != Scope::Everything) {
    Run full = measure(sizes, dir / (std::string(size_key) + "-full"), harness, chart, scope, false);
    if (scope == Scope::FirstLoad) {
      print_first_load(full);
    } else {
      std::printf("the Decisions tab after the day's refresh (the version before, full size: %s):\n",
                  kTabBefore);
      print_tab("full", full.tab);
    }
    if (temporary) fs::remove_all(dir);
    return 0;
  }
  const Sizes small = wendle_bench::tenth_of(sizes);
  Run tenth =
      measure(small, dir / (std::string(size_key) + "-tenth"), harness, chart, Scope::Everything, false);
  Run full =
      measure(sizes, dir / (std::string(size_key) + "-full"), harness, chart, Scope::Everything, steady);
  print(full, tenth);
  if (temporary) fs::remove_all(dir);
  return 0;
}
