// Fixtures for the tests of decisions valued against the fake chart service:
// trades and confirmations written through the dispatcher or plain SQL, the
// service's answers for a symbol (its close and splits, on a New York
// exchange), the request target the price commands send, and positions files
// dated by their modification time. Days are counted from today, New York's
// day of the session whose closes the service can give now (the day the
// price commands date their answers by and ask up to).
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/decisions/calendar.h"
#include "csv_fixtures.h"
#include "market/chart_request.h"
#include "market/exchange_day.h"
#include "sql_seed.h"
#include "support/app_fixture.h"
#include "support/fake_chart_server.h"

namespace wendle_test::decisions {

constexpr long long kSessionOpen = 48600;  // 13:30 UTC, a New York session's first minute
constexpr int kWindowDays = 7;

inline std::chrono::sys_days today() {
  return wendle_finance_lib::commands::allocation_decisions::new_york_today();
}

inline long long midnight(int days_from_today) {
  return wendle_finance_lib::market::unix_midnight(today() + std::chrono::days(days_from_today));
}

inline std::string day(int days_from_today) {
  using namespace wendle_finance_lib::commands::allocation_decisions;
  return format_ymd(today() + std::chrono::days(days_from_today));
}

// "/v8/finance/chart/<symbol>?…" from the symbol's first trade in a decision
// (or a week ago, when that is later) to today, with splits.
inline std::string target(const std::string& symbol, int first_trade_day) {
  return "/v8/finance/chart/" + symbol +
         "?interval=1d&period1=" + std::to_string(midnight(std::min(first_trade_day, -kWindowDays))) +
         "&period2=" + std::to_string(midnight(1)) + "&events=split";
}

// The same from the day `from`.
inline std::string target_from(const std::string& symbol, std::chrono::sys_days from) {
  return "/v8/finance/chart/" + symbol +
         "?interval=1d&period1=" + std::to_string(wendle_finance_lib::market::unix_midnight(from)) +
         "&period2=" + std::to_string(midnight(1)) + "&events=split";
}

inline const Json& new_york_meta() {
  static const Json meta = {
      {"symbol", "X"}, {"exchangeTimezoneName", "America/New_York"}, {"gmtoffset", -18000}};
  return meta;
}

struct Split {
  int day;
  double numerator;
  double denominator;
};

// What the service answers for one symbol: yesterday's close and its splits.
struct Answer {
  const char* symbol;
  int first_trade_day;
  double close;
  std::vector<Split> splits;
};

// An answer with a bar (its close) at the session's opening minute of each
// given day and the given splits; no bars is a range without a trading day.
inline std::string bars_body(const std::vector<std::pair<int, double>>& bars,
                             const std::vector<Split>& splits) {
  Json listed = Json::object();
  for (const Split& s : splits) {
    const long long ts = midnight(s.day) + kSessionOpen;
    listed[std::to_string(ts)] = {
        {"date", ts},
        {"numerator", s.numerator},
        {"denominator", s.denominator},
        {"splitRatio", Json(s.numerator).dump() + ":" + Json(s.denominator).dump()}};
  }
  std::vector<std::pair<long long, std::optional<double>>> stamped;
  for (const auto& [d, close] : bars) stamped.emplace_back(midnight(d) + kSessionOpen, close);
  return chart_body(stamped, new_york_meta(), listed);
}

inline std::string answer_body(const Answer& a) { return bars_body({{-1, a.close}}, a.splits); }

// The service's answer for a symbol it does not know, sent with a 404.
inline const char* const kNotFoundBody =
    R"({"chart":{"result":null,"error":{"code":"Not Found","description":"No data found, symbol may be delisted"}}})";

struct Trade {
  int id;
  int day;
  const char* symbol;
  const char* action;
  double quantity;
  double price;
  double amount;
};

struct Leg {
  int trade;
  const char* role;
  double attributed;
};

inline void insert_trade(AppFixture& app, const Trade& t) {
  exec(app,
       "INSERT INTO transactions (id, order_date, settlement_date, symbol, quantity, price, "
       "action_type, amount, account_id) VALUES (" +
           std::to_string(t.id) + ",'" + day(t.day) + "','" + day(t.day) + "','" + t.symbol + "'," +
           Json(t.quantity).dump() + "," + Json(t.price).dump() + ",'" + t.action + "'," +
           Json(t.amount).dump() + ",'X0001')");
}

// The confirmation's reply: {"id", "symbols"}.
inline Json confirm_only(AppFixture& app, const std::vector<Leg>& legs, const char* type) {
  Json list = Json::array();
  for (const Leg& l : legs)
    list.push_back({{"transaction_id", l.trade}, {"role", l.role}, {"amount_attributed", l.attributed}});
  Json input = {
      {"account_id", "X0001"}, {"idle_start", day(-60)}, {"legs", list}, {"destination_type", type}};
  return app.reply("confirm_allocation_decision", {{"input", input}});
}

// What the page does on "Confirm decision": the confirmation, then the check
// of the symbols it names. Answers the new id.
inline Json confirm(AppFixture& app, const std::vector<Leg>& legs, const char* type) {
  Json confirmed = confirm_only(app, legs, type);
  app.reply("check_decision_splits", {{"symbols", confirmed["symbols"]}});
  return confirmed["id"];
}

inline constexpr const char* kPositionsHeader =
    "Account Name,Symbol,Description,Quantity,Last Price,Current Value,Cost Basis Total,"
    "Total Gain/Loss Dollar,Total Gain/Loss Percent\n";

// A positions file written at the Unix time `modified`, imported.
inline void import_positions_at(AppFixture& app, const std::string& rows, long long modified) {
  auto path = app.write("Portfolio_Positions.csv", std::string(kPositionsHeader) + rows);
  set_mtime(path, static_cast<std::time_t>(modified));
  app.reply("import_fidelity_csvs", {{"csvPaths", {path.string()}}});
}

// The Unix time of `hours`:`minutes` New York time on the day `days_from_today`.
inline long long new_york_time(int days_from_today, int hours, int minutes) {
  const long long guess = midnight(days_from_today) + hours * 3600LL + minutes * 60LL;
  // New York is 4 or 5 hours behind UTC: its offset a few hours after the guess.
  const auto zone = wendle_finance_lib::market::ExchangeDay::from("America/New_York", std::nullopt);
  const long long offset = *zone.local_seconds(guess + 5 * 3600) - (guess + 5 * 3600);
  return guess - offset;
}

// A positions file dated `file_day`, written at 18:00 UTC (13:00 or 14:00 in
// New York, within that day's session), imported.
inline void import_positions(AppFixture& app, const std::string& rows, int file_day) {
  import_positions_at(app, rows, midnight(file_day) + 64800);
}

// The targets of the requests the fake received from the `from`-th on.
inline std::vector<std::string> targets_since(const FakeChartServer& fake, size_t from) {
  std::vector<std::string> out;
  auto requests = fake.requests();
  for (size_t i = from; i < requests.size(); ++i) out.push_back(requests[i].target);
  return out;
}

// Waits (polling, under a deadline of 30 s) until `done` holds.
inline bool wait_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The split check of `symbols`, as the page sends it.
inline Json check(AppFixture& app, const Json& symbols) {
  return app.reply("check_decision_splits", {{"symbols", symbols}});
}

}  // namespace wendle_test::decisions
