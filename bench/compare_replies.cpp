// Compares the replies of two builds of wendle-harness over copies of one
// database, byte for byte: a change that should leave every reply as it was
// is checked by running the old and the new build side by side.
//
//   compare_replies <old-bin-dir> <new-bin-dir> <db> [--demo]
//
// <bin-dir> holds wendle-harness (build/bin). <db> is a portfolio.db file, or
// a directory holding data/portfolio.db (large_portfolio_bench --db-dir keeps
// one such directory per size) or portfolio.db itself. Each harness gets its
// own copy of it as its portfolio database and as its demo database; the
// copies are removed at the end.
//
// It sends both harnesses one list of requests: every reading command the
// page sends at start and on each tab, the sleeve histories of every sleeve
// with several `days`, the export, the account summary and the proposals
// (with --demo also on the demo source); then writes, each followed by the
// readings it can change, and at the end the whole list again. Every answer
// line is compared as written; the first difference is printed with both
// lines around it and the tool exits 1. Requests are sent to both harnesses
// before either answer is read, so a write stamped with the current time
// mostly gets the same second on both sides; when the two sides' seconds
// fall either side of a boundary, two lines that differ in nothing but
// their time stamps ("2026-12-17 05:05:33", also with a 'T', fractions or a
// zone) are set aside as alike, and the count of such answers is printed.
//
// Exit status: 0 when every answer matched, 1 at the first difference, 2
// on a wrong command line or a harness that could not start.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "large_portfolio/harness_client.h"

namespace {

namespace fs = std::filesystem;
using wendle_bench::Answer;
using wendle_bench::HarnessClient;
using wendle_bench::Json;

struct Request {
  std::string cmd;
  Json args;
};

bool digits(const std::string& s, size_t at, size_t n) {
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The length of the time stamp starting at `at`, or 0: a date, 'T' or ' ',
// hours and minutes, then optionally seconds, a fraction and a zone ('Z' or
// an offset).
size_t stamp_length(const std::string& s, size_t at) {
  auto is = [&](size_t i, char c) { return i < s.size() && s[i] == c; };
  if (!digits(s, at, 4) || !is(at + 4, '-') || !digits(s, at + 5, 2) || !is(at + 7, '-') ||
      !digits(s, at + 8, 2) || !(is(at + 10, 'T') || is(at + 10, ' ')) || !digits(s, at + 11, 2) ||
      !is(at + 13, ':') || !digits(s, at + 14, 2))
    return 0;
  size_t end = at + 16;
  if (is(end, ':') && digits(s, end + 1, 2)) {
    end += 3;
    if (is(end, '.') && digits(s, end + 1, 1))
      for (++end; digits(s, end, 1);) ++end;
  }
  if (is(end, 'Z')) {
    ++end;
  } else if ((is(end, '+') || is(end, '-')) && digits(s, end + 1, 2)) {
    const size_t zone = end + 3;
    if (is(zone, ':') && digits(s, zone + 1, 2))
      end = zone + 3;
    else if (digits(s, zone, 2))
      end = zone + 2;
  }
  return end - at;
}

// The line with every time stamp's digits replaced by 0: the stamps' forms
// (separators, fraction, zone) still have to agree.
std::string without_stamps(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (size_t at = 0; at < line.size();) {
    const bool starts = at == 0 || line[at - 1] < '0' || line[at - 1] > '9';
    const size_t n = starts ? stamp_length(line, at) : 0;
    if (n > 0 && !digits(line, at + n, 1)) {
      for (size_t i = at; i < at + n; ++i) out += digits(line, i, 1) ? '0' : line[i];
      at += n;
    } else {
      out += line[at++];
    }
  }
  return out;
}

struct Side {
  fs::path dir;
  std::unique_ptr<HarnessClient> harness;
};

// Lays out data/, cache/ and res/resources/ under `dir` with copies of `db`.
bool prepare(const fs::path& dir, const fs::path& db) {
  std::error_code ec;
  fs::create_directories(dir / "data", ec);
  fs::create_directories(dir / "cache", ec);
  fs::create_directories(dir / "res" / "resources", ec);
  fs::copy_file(db, dir / "data" / "portfolio.db", fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  fs::copy_file(db, dir / "res" / "resources" / "demo.db", fs::copy_options::overwrite_existing, ec);
  return !ec;
}

fs::path find_database(const fs::path& given) {
  if (fs::is_regular_file(given)) return given;
  for (const fs::path& p : {given / "data" / "portfolio.db", given / "portfolio.db"})
    if (fs::is_regular_file(p)) return p;
  return {};
}

class Comparison {
 public:
  Comparison(Side& old_side, Side& new_side) : old_(old_side), new_(new_side) {}

  // Sends one request to both, compares the answer lines and gives the old
  // side's answer (for the ids that later requests need).
  Answer ask(const std::string& cmd, const Json& args) {
    ++count_;
    const long long a = old_.harness->send(cmd, args);
    const long long b = new_.harness->send(cmd, args);
    Answer old_answer = old_.harness->receive(a);
    Answer new_answer = new_.harness->receive(b);
    if (old_answer.line.empty() || new_answer.line.empty()) {
      std::printf("request %zu %s %s: a harness ended (old %s, new %s)\n", count_, cmd.c_str(),
                  args.dump().c_str(), old_answer.line.empty() ? "ended" : "answered",
                  new_answer.line.empty() ? "ended" : "answered");
      std::exit(1);
    }
    if (old_answer.line != new_answer.line) {
      if (without_stamps(old_answer.line) != without_stamps(new_answer.line))
        report(cmd, args, old_answer.line, new_answer.line);
      ++stamps_only_;
    }
    return old_answer;
  }

  void ask_all(const std::vector<Request>& list) {
    for (const Request& r : list) ask(r.cmd, r.args);
  }

  size_t count() const { return count_; }
  // Answers that differed in their time stamps alone.
  size_t stamps_only() const { return stamps_only_; }

 private:
  void report(const std::string& cmd, const Json& args, const std::string& a, const std::string& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const size_t from = at > 120 ? at - 120 : 0;
    std::printf("request %zu %s %s: answers differ at byte %zu (old %zu bytes, new %zu bytes)\n", count_,
                cmd.c_str(), args.dump().c_str(), at, a.size(), b.size());
    std::printf("  old: ...%s\n", a.substr(from, 240).c_str());
    std::printf("  new: ...%s\n", b.substr(from, 240).c_str());
    std::exit(1);
  }

  Side& old_;
  Side& new_;
  size_t count_ = 0;
  size_t stamps_only_ = 0;
};

Json with_source(Json args, const Json& source) {
  if (!source.is_null()) args["source"] = source;
  return args;
}

// Values the requests are built from, read from the old side's answers.
struct Ids {
  std::vector<Json> snapshots;  // newest first
  std::vector<std::string> sleeves;
  std::vector<Json> decisions;
  std::vector<std::string> symbols;   // held, largest first
  std::vector<std::string> accounts;  // account ids with history
  Json flow;
};

Ids read_ids(Comparison& c) {
  Ids ids;
  for (const Json& s : c.ask("get_portfolio_history", {{"days", nullptr}}).reply)
    ids.snapshots.push_back(s["snapshot_id"]);
  for (const Json& s : c.ask("get_sleeves", Json::object()).reply)
    ids.sleeves.push_back(s.value("sleeveId", ""));
  for (const Json& d : c.ask("list_allocation_decisions", {{"status", nullptr}}).reply)
    ids.decisions.push_back(d["id"]);
  for (const Json& p : c.ask("get_portfolio_data", Json::object()).reply)
    ids.symbols.push_back(p.value("symbol", ""));
  for (const Json& a : c.ask("list_account_id_summary", Json::object()).reply)
    ids.accounts.push_back(a.value("account_id", ""));
  Json flows = c.ask("list_cash_flows", {{"startDate", nullptr}, {"endDate", nullptr}}).reply;
  if (flows.is_array() && !flows.empty()) ids.flow = flows.at(0)["id"];
  return ids;
}

// A few of the held symbols: the largest, one from the middle, the smallest.
std::vector<std::string> sample(const std::vector<std::string>& all) {
  std::vector<std::string> out;
  if (all.empty()) return out;
  for (size_t at : {size_t{0}, all.size() / 2, all.size() - 1})
    if (std::find(out.begin(), out.end(), all[at]) == out.end()) out.push_back(all[at]);
  return out;
}

const Json kDays[] = {nullptr, 7, 30, 365, 3650};

std::vector<Request> sleeve_histories(const std::string& sleeve, const Json& source) {
  std::vector<Request> out;
  for (const Json& days : kDays) {
    out.push_back({"get_sleeve_value_history", with_source({{"sleeveId", sleeve}, {"days", days}}, source)});
    out.push_back(
        {"get_sleeve_performance_history", with_source({{"sleeveId", sleeve}, {"days", days}}, source)});
  }
  out.push_back({"get_sleeve_transactions", with_source({{"sleeveId", sleeve}}, source)});
  out.push_back({"get_sleeve_symbol_history", with_source({{"sleeveId", sleeve}}, source)});
  return out;
}

// The start and tab commands: what a write can change, asked after each one.
std::vector<Request> start_and_tabs(const Ids& ids, const Json& source) {
  auto s = [&](const char* cmd, Json args) { return Request{cmd, with_source(std::move(args), source)}; };
  std::vector<Request> out = {
      {"health_check", Json::object()},
      {"get_onboarding_state", Json::object()},
      s("list_account_aliases", Json::object()),
      s("list_account_id_summary", Json::object()),
      s("get_portfolio_data", Json::object()),
      s("export_portfolio_json", Json::object()),
      s("get_sleeves", Json::object()),
      s("list_cashlike_inclusions", Json::object()),
      s("list_categories", Json::object()),
      s("get_snapshots_summary", Json::object()),
      s("get_benchmark_data_cmd", {{"indexSymbol", "^GSPC"}}),
      s("get_benchmark_status_cmd", {{"indexSymbol", "^GSPC"}}),
      s("list_cash_flows", {{"startDate", nullptr}, {"endDate", nullptr}}),
  };
  for (const Json& status : {Json(nullptr), Json("confirmed"), Json("dismissed"), Json("proposed")})
    out.push_back(s("list_allocation_decisions", {{"status", status}}));
  for (const Json& days : kDays) {
    out.push_back(s("get_portfolio_history", {{"days", days}}));
    out.push_back(s("get_portfolio_changes", {{"days", days}}));
    out.push_back(s("get_modified_dietz", {{"days", days}}));
  }
  const auto& snaps = ids.snapshots;
  if (!snaps.empty()) {
    for (size_t at : {size_t{0}, std::min<size_t>(1, snaps.size() - 1), snaps.size() / 2, snaps.size() - 1})
      out.push_back(s("get_snapshot_holdings", {{"snapshotId", snaps[at]}}));
    if (snaps.size() > 1) {
      out.push_back(
          s("get_portfolio_changes_by_id", {{"oldSnapshotId", snaps[1]}, {"newSnapshotId", snaps[0]}}));
      out.push_back(
          s("get_portfolio_changes_by_id", {{"oldSnapshotId", snaps.back()}, {"newSnapshotId", snaps[0]}}));
    }
  }
  for (const Json& d : ids.decisions) out.push_back(s("get_counterfactual", {{"decisionId", d}}));
  for (const std::string& symbol : sample(ids.symbols)) {
    out.push_back(
        s("get_transactions_for_symbol", {{"symbol", symbol}, {"startDate", nullptr}, {"endDate", nullptr}}));
    out.push_back(s("get_aggregated_transactions_for_symbol",
                    {{"symbol", symbol}, {"startDate", nullptr}, {"endDate", nullptr}}));
    out.push_back(s("get_symbol_price_history", {{"symbol", symbol}, {"days", nullptr}}));
    out.push_back(s("get_symbol_price_history", {{"symbol", symbol}, {"days", 30}}));
  }
  out.push_back(s("get_net_flows_by_symbol", {{"startDate", "2000-01-01"}, {"endDate", "2100-01-01"}}));
  return out;
}

std::vector<Request> proposals(const Ids& ids, const Json& source) {
  std::vector<Request> out;
  for (const Json& lookback : {Json(nullptr), Json(365)}) {
    out.push_back({"propose_allocation_decisions",
                   with_source({{"accountId", nullptr}, {"lookbackDays", lookback}}, source)});
  }
  for (const std::string& account : ids.accounts)
    out.push_back({"propose_allocation_decisions",
                   with_source({{"accountId", account}, {"lookbackDays", 365}}, source)});
  return out;
}

std::vector<Request> everything(const Ids& ids, const Json& source) {
  std::vector<Request> out = start_and_tabs(ids, source);
  for (const std::string& sleeve : ids.sleeves) {
    auto h = sleeve_histories(sleeve, source);
    out.insert(out.end(), h.begin(), h.end());
  }
  auto p = proposals(ids, source);
  out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Writes a session makes, each one undone or harmless for the next, and one
// that fails after its statement has started.
std::vector<Request> writes(const Ids& ids) {
  std::vector<Request> out;
  const std::string symbol = ids.symbols.empty() ? "ZZZ" : ids.symbols.front();
  const std::string last = ids.symbols.empty() ? "ZZZ" : ids.symbols.back();
  out.push_back({"update_symbol_category", {{"symbol", symbol}, {"newCategory", "International Equity"}}});
  out.push_back({"update_market_data_fields",
                 {{"updates", Json::array({{{"symbol", symbol},
                                            {"trailing_yield", 2.5},
                                            {"yield_30_day_sec", 3.25},
                                            {"trailing_pe", 17.75},
                                            {"current_price", 123.45}}})}}});
  out.push_back({"add_cashlike_inclusion", {{"symbol", last}}});
  out.push_back({"create_category", {{"name", "Compared Category"}}});
  out.push_back({"add_manual_cash_flow",
                 {{"effectiveDate", "2020-06-15"},
                  {"amount", 1234.56},
                  {"flowType", "DEPOSIT"},
                  {"description", "compare"}}});
  if (!ids.flow.is_null())
    out.push_back({"toggle_cash_flow_performance", {{"id", ids.flow}, {"included", false}}});
  if (!ids.accounts.empty())
    out.push_back({"set_account_alias",
                   {{"input", {{"account_id", ids.accounts.front()}, {"display_name", "Compared"}}}}});
  if (!ids.sleeves.empty()) {
    const std::string sleeve = ids.sleeves.front();
    out.push_back(
        {"update_sleeve",
         {{"sleeveId", sleeve}, {"name", "Compared sleeve"}, {"role", "core"}, {"notesMarkdown", nullptr}}});
    out.push_back({"add_symbol_to_sleeve", {{"sleeveId", sleeve}, {"symbol", "NOT-A-HELD-SYMBOL"}}});
    out.push_back({"remove_symbol_from_sleeve", {{"sleeveId", sleeve}, {"symbol", symbol}}});
    out.push_back({"add_symbol_to_sleeve", {{"sleeveId", sleeve}, {"symbol", last}}});
    std::vector<std::string> reversed(ids.sleeves.rbegin(), ids.sleeves.rend());
    out.push_back({"reorder_sleeves", {{"sleeveIds", reversed}}});
  }
  out.push_back({"create_sleeve",
                 {{"sleeveId", "00000000-0000-4000-8000-00000000c0de"},
                  {"name", "Compared new"},
                  {"role", nullptr},
                  {"notesMarkdown", nullptr}}});
  out.push_back(
      {"add_symbol_to_sleeve", {{"sleeveId", "00000000-0000-4000-8000-00000000c0de"}, {"symbol", symbol}}});
  out.push_back({"remove_cashlike_inclusion", {{"symbol", last}}});
  return out;
}

int usage(const char* why) {
  std::fprintf(stderr, "%s\nusage: compare_replies <old-bin-dir> <new-bin-dir> <db> [--demo]\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "--demo")) return usage("wrong arguments");
  const bool demo = argc == 5;
  const fs::path db = find_database(argv[3]);
  if (db.empty()) return usage("no database found there");
  const fs::path work = fs::temp_directory_path() / ("compare_replies_" + std::to_string(::getpid()));
  Side sides[2];
  const char* bins[2] = {argv[1], argv[2]};
  for (int i = 0; i < 2; ++i) {
    sides[i].dir = work / (i == 0 ? "old" : "new");
    const fs::path harness = fs::path(bins[i]) / "wendle-harness";
    if (!fs::exists(harness)) return usage(("no wendle-harness in " + std::string(bins[i])).c_str());
    if (!prepare(sides[i].dir, db)) return usage("could not copy the database");
    // No request here reaches the chart service; a closed loopback port
    // makes sure none could leave the machine.
    sides[i].harness = std::make_unique<HarnessClient>(
        harness.string(), std::vector<std::string>{"--data-dir", (sides[i].dir / "data").string(),
                                                   "--cache-dir", (sides[i].dir / "cache").string(),
                                                   "--resource-dir", (sides[i].dir / "res").string(),
                                                   "--chart-base-url", "http://127.0.0.1:9/", "--stdio"});
    if (!sides[i].harness->running()) return usage("a harness did not start");
  }
  std::printf("copies in %s (kept when the answers differ)\n", work.c_str());
  Comparison c(sides[0], sides[1]);
  Ids ids = read_ids(c);
  std::printf("%zu snapshots, %zu sleeves, %zu decisions, %zu symbols, %zu accounts\n", ids.snapshots.size(),
              ids.sleeves.size(), ids.decisions.size(), ids.symbols.size(), ids.accounts.size());
  c.ask_all(everything(ids, nullptr));
  if (demo) c.ask_all(everything(ids, "Demo"));
  std::printf("readings: %zu answers identical, %zu of them once their time stamps were set aside\n",
              c.count(), c.stamps_only());
  for (const Request& w : writes(ids)) {
    c.ask(w.cmd, w.args);
    c.ask_all(start_and_tabs(ids, nullptr));
    if (!ids.sleeves.empty()) c.ask_all(sleeve_histories(ids.sleeves.front(), nullptr));
  }
  Ids after = read_ids(c);
  c.ask_all(everything(after, nullptr));
  std::printf("all %zu answers identical, %zu of them once their time stamps were set aside\n", c.count(),
              c.stamps_only());
  for (Side& s : sides) s.harness.reset();
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
