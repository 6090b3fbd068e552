/*
 * Builds the portfolio export: one summary row per symbol from portfolio_summary, each with its
 * account rows from holdings, turned into display texts and then into JSON. Account rows first
 * come from a single pass over holdings, grouped by symbol. If any row there fails to read, the
 * rows are read symbol by symbol through one reused statement instead. export_portfolio_text keeps
 * the JSON with the connection through db::kept_value, and it reruns the export only when no text
 * was kept.
 */
#include "export/portfolio.h"

#include <cmath>
#include <unordered_map>
#include <utility>

#include "db/if_handled.h"
#include "db/kept_value.h"
#include "util/decimal.h"

namespace portfolio_core::exports::portfolio {

namespace {

// Below this a quantity or cost basis counts as none.
constexpr double kNegligible = 0.000000001;

// A value counts as none when it is absent or its magnitude is below kNegligible; 0.0000000005 is
// negligible, while 0.000000001 is not.
bool negligible(const std::optional<double>& value) { return !value || std::fabs(*value) < kNegligible; }

std::string dollars(double value) { return std::string("$").append(util::format_fixed(value, 2)); }

std::string signed_percent(double value) {
  std::string digits = util::format_fixed(value, 2);
  // format_fixed already writes the minus sign, so only other values get "+": 6.25 gives "+6.25%"
  // and -3.5 gives "-3.50%".
  return (digits.front() == '-' ? digits : "+" + digits) + "%";
}

PortfolioHolding format_holding(std::string_view account, const std::optional<double>& quantity,
                                const std::optional<double>& cost_basis,
                                const std::optional<double>& current_value,
                                const std::optional<double>& last_price, const std::optional<double>& gain,
                                const std::optional<double>& gain_percent) {
  PortfolioHolding h;
  h.account = account;
  // A missing value counts as 0. Rounding to cents uses std::round, which takes halves away from
  // zero: 2.125 scales to 212.5, rounds to 213 and gives 2.13.
  h.current_value = std::round(current_value.value_or(0.0) * 100.0) / 100.0;
  h.quantity = negligible(quantity) ? "" : util::format_fixed(*quantity, 3);
  h.last_price = last_price ? dollars(*last_price) : "--";
  h.gain_loss = gain ? format_gain_loss(*gain) : "--";
  h.gain_loss_percent = gain_percent ? signed_percent(*gain_percent) : "--";
  h.cost_basis = negligible(cost_basis) ? "--" : dollars(*cost_basis);
  // Purchase price is cost basis per unit, with a missing cost basis counting as 0; for example,
  // 1000 over 12.5 gives "$80.00". A negligible quantity gives "--", which also keeps the division
  // away from zero.
  h.purchase_price = negligible(quantity) ? "--" : dollars(cost_basis.value_or(0.0) / *quantity);
  return h;
}

db::DbResult<PortfolioHolding> read_holding(const db::Row& row, const std::string& description) {
  // Columns are read in the select order of kHoldingsOfSymbolSql and kAllHoldingsSql, and the
  // first failed read ends the row with its error.
  WENDLE_TRY_ASSIGN(std::string account, row.get<std::string>(0));
  WENDLE_TRY_ASSIGN(std::optional<double> quantity, row.get<std::optional<double>>(1));
  WENDLE_TRY_ASSIGN(std::optional<double> cost_basis, row.get<std::optional<double>>(2));
  WENDLE_TRY_ASSIGN(std::optional<double> current_value, row.get<std::optional<double>>(3));
  WENDLE_TRY_ASSIGN(std::optional<double> last_price, row.get<std::optional<double>>(4));
  WENDLE_TRY_ASSIGN(std::optional<double> gain, row.get<std::optional<double>>(5));
  WENDLE_TRY_ASSIGN(std::optional<double> gain_percent, row.get<std::optional<double>>(6));
  PortfolioHolding h =
      format_holding(account, quantity, cost_basis, current_value, last_price, gain, gain_percent);
  h.description = description;
  return h;
}

constexpr const char* kHoldingsOfSymbolSql =
    "SELECT account_name, quantity, cost_basis, current_value, last_price, total_gain_loss_dollars, "
    "total_gain_loss_percent FROM holdings WHERE symbol = ?1 ORDER BY current_value DESC, id";

// One symbol's account rows through `holdings`, kHoldingsOfSymbolSql
// prepared on first use (after the summary statement, as before) and then
// reused for every symbol.
db::DbResult<std::vector<PortfolioHolding>> read_holdings(db::Connection& conn,
                                                          std::optional<db::Statement>& holdings,
                                                          const std::string& symbol,
                                                          const std::string& description) {
  // The statement is prepared once per export and kept in the caller's optional. Later symbols
  // only reset and rebind it, so the previous symbol's run is reset before the new symbol is
  // bound.
  if (!holdings) {
    WENDLE_TRY_ASSIGN(db::Statement prepared, conn.prepare(kHoldingsOfSymbolSql));
    holdings.emplace(std::move(prepared));
  }
  WENDLE_TRY(holdings->reset());
  WENDLE_TRY(holdings->bind_all(symbol));
  std::vector<PortfolioHolding> rows;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, holdings->step());
    if (!has_row) break;
    WENDLE_TRY_ASSIGN(PortfolioHolding h, read_holding(holdings->row(), description));
    rows.push_back(std::move(h));
  }
  return rows;
}

// Every symbol's account rows from one statement, in the order
// kHoldingsOfSymbolSql gives each symbol's (by value, ties by id). Keyed by the
// symbol's bytes, which is what its text `symbol = ?1` matches; a row that is
// not text never matches. Descriptions are filled in by the caller.
constexpr const char* kAllHoldingsSql =
    "SELECT account_name, quantity, cost_basis, current_value, last_price, total_gain_loss_dollars, "
    "total_gain_loss_percent, symbol FROM holdings WHERE typeof(symbol) = 'text' "
    "ORDER BY current_value DESC, id";

using HoldingsBySymbol = std::unordered_map<std::string, std::vector<PortfolioHolding>>;

// nullopt when any row fails to read: the rows are then read symbol by
// symbol, so that only an exported symbol's row can fail the export.
db::IfHandled<HoldingsBySymbol> read_all_holdings(db::Connection& conn) {
  WENDLE_TRY_ASSIGN(db::Statement all, conn.prepare(kAllHoldingsSql));
  HoldingsBySymbol by_symbol;
  // Rows are stored here with an empty description; map_symbol fills it in from the summary row.
  static const std::string kNoDescription;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, all.step());
    if (!has_row) break;
    auto symbol = all.row().get<std::string>(7);
    // A symbol that will not read as a string, or any row that fails below, drops the whole map,
    // not just that row. map_symbol then falls back to reading each symbol's rows.
    if (!symbol) return std::optional<HoldingsBySymbol>();
    auto holding = read_holding(all.row(), kNoDescription);
    if (!holding) return std::optional<HoldingsBySymbol>();
    // Rows arrive in the statement's order, so each symbol's vector keeps the value-descending,
    // id-ascending order of the per-symbol query.
    by_symbol[*symbol].push_back(std::move(*holding));
  }
  return std::optional<HoldingsBySymbol>(std::move(by_symbol));
}

db::DbResult<double> zero_if_null(const db::Row& row, int index) {
  WENDLE_TRY_ASSIGN(std::optional<double> value, row.get<std::optional<double>>(index));
  // A NULL becomes 0.0, while a failed read still returns its error.
  return value.value_or(0.0);
}

// One summary row with its account rows, which are read on the same connection.
db::DbResult<PortfolioSymbol> map_symbol(const db::Row& row, db::Connection& conn,
                                         std::optional<db::Statement>& holdings,
                                         const std::optional<HoldingsBySymbol>& all_holdings) {
  PortfolioSymbol s;
  WENDLE_TRY_ASSIGN(s.symbol, row.get<std::string>(0));
  WENDLE_TRY_ASSIGN(s.description, row.get<std::string>(1));
  // With the prefetched map, a symbol's rows are copied and given the summary's description, and a
  // symbol missing from the map gets no rows. Without the map, rows are read by statement, and a
  // failure there ends the export.
  if (all_holdings) {
    if (auto found = all_holdings->find(s.symbol); found != all_holdings->end()) {
      s.rows = found->second;
      for (PortfolioHolding& h : s.rows) h.description = s.description;
    }
  } else {
    WENDLE_TRY_ASSIGN(s.rows, read_holdings(conn, holdings, s.symbol, s.description));
  }
  // Columns 2 to 15 follow the select list of kSummarySql. Low income comes from the trailing
  // column (14) and high income from the 30-day column (15).
  WENDLE_TRY_ASSIGN(s.category, row.get<std::optional<std::string>>(2));
  WENDLE_TRY_ASSIGN(s.total_quantity, zero_if_null(row, 3));
  WENDLE_TRY_ASSIGN(s.total_value, zero_if_null(row, 4));
  WENDLE_TRY_ASSIGN(s.total_cost_basis, zero_if_null(row, 5));
  WENDLE_TRY_ASSIGN(s.total_gain_loss, zero_if_null(row, 6));
  WENDLE_TRY_ASSIGN(s.gain_loss_percent, zero_if_null(row, 7));
  WENDLE_TRY_ASSIGN(s.num_accounts, row.get<int64_t>(8));
  WENDLE_TRY_ASSIGN(s.current_price, row.get<std::optional<double>>(9));
  WENDLE_TRY_ASSIGN(s.trailing_pe, row.get<std::optional<double>>(10));
  WENDLE_TRY_ASSIGN(s.yield_12_month_trailing, row.get<std::optional<double>>(11));
  WENDLE_TRY_ASSIGN(s.yield_30_day_sec, row.get<std::optional<double>>(12));
  WENDLE_TRY_ASSIGN(s.number_of_shares, row.get<std::optional<double>>(13));
  WENDLE_TRY_ASSIGN(s.estimated_annual_income_low, zero_if_null(row, 14));
  WENDLE_TRY_ASSIGN(s.estimated_annual_income_high, zero_if_null(row, 15));
  return s;
}

// The WHERE drops symbols whose total value is zero, negative or NULL, since a comparison with
// NULL is not true.
constexpr const char* kSummarySql =
    "SELECT symbol, description, category, total_quantity, total_value, total_cost_basis, total_gain_loss, "
    "gain_loss_percent, num_accounts, current_price, trailing_pe, trailing_yield, yield_30_day_sec, "
    "number_of_shares, estimated_annual_income_trailing, estimated_annual_income_30day FROM "
    "portfolio_summary "
    "WHERE total_value > 0 ORDER BY total_value DESC";

}  // namespace

std::string format_gain_loss(double value) {
  // The sign is written on its own and dollars gets the magnitude, so -12.5 gives "-$12.50". Zero
  // and NaN fail both comparisons and give "--".
  if (value > 0.0) return std::string("+").append(dollars(value));
  if (value < 0.0) return std::string("-").append(dollars(-value));
  return "--";
}

util::JsonText to_json_text(const std::vector<PortfolioSymbol>& symbols) {
  util::JsonWriter out;
  // Room for the usual symbol and account row, so the text is not copied as it grows.
  size_t rows = 0;
  for (const PortfolioSymbol& s : symbols) rows += s.rows.size();
  // The reservation is an estimate; for example, 10 symbols with 30 rows reserve 5120 + 9600 =
  // 14720. A longer text still grows, just with copying.
  out.reserve(symbols.size() * 512 + rows * 320);
  out.begin_array();
  for (const PortfolioSymbol& s : symbols) {
    out.begin_object();
    out.field("symbol", s.symbol);
    out.field("description", s.description);
    out.field("category", s.category);
    out.field("totalValue", s.total_value);
    out.field("totalQuantity", s.total_quantity);
    out.field("totalCostBasis", s.total_cost_basis);
    out.field("totalGainLoss", s.total_gain_loss);
    out.field("gainLossPercent", s.gain_loss_percent);
    out.field("numAccounts", s.num_accounts);
    out.field("current_price", s.current_price);
    out.field("trailing_pe", s.trailing_pe);
    out.field("number_of_shares", s.number_of_shares);
    out.field("yield_30_day_sec", s.yield_30_day_sec);
    out.field("yield_12_month_trailing", s.yield_12_month_trailing);
    out.field("estimatedAnnualIncome_high", s.estimated_annual_income_high);
    out.field("estimatedAnnualIncome_low", s.estimated_annual_income_low);
    out.key("rows");
    out.begin_array();
    for (const PortfolioHolding& h : s.rows) {
      out.begin_object();
      out.field("account", h.account);
      out.field("description", h.description);
      out.field("currentValue", h.current_value);
      out.field("quantity", h.quantity);
      out.field("lastPrice", h.last_price);
      out.field("gainLoss", h.gain_loss);
      out.field("gainLossPercent", h.gain_loss_percent);
      out.field("costBasis", h.cost_basis);
      out.field("purchasePrice", h.purchase_price);
      out.end_object();
    }
    out.end_array();
    out.end_object();
  }
  out.end_array();
  return std::move(out).finish();
}

namespace {

// The list through the view and its statements.
db::DbResult<std::vector<PortfolioSymbol>> export_through_view(db::Connection& conn) {
  // Stays empty unless the prefetch fails, in which case map_symbol prepares it on the first
  // symbol.
  std::optional<db::Statement> holdings;
  // Holdings are read before the summary statement runs. Only a database error ends the export
  // here; a row that fails to read leaves all_holdings as nullopt.
  WENDLE_TRY_ASSIGN(std::optional<HoldingsBySymbol> all_holdings, read_all_holdings(conn));
  WENDLE_TRY_ASSIGN(auto symbols, conn.query_all(kSummarySql, [&](const db::Row& row) {
    return map_symbol(row, conn, holdings, all_holdings);
  }));
  return symbols;
}

struct KeptText : db::KeptValue<util::JsonText> {};

}  // namespace

error::CoreResult<std::vector<PortfolioSymbol>> export_portfolio(db::Connection& conn) {
  // Unlike the text form, this reads the tables on every call.
  WENDLE_TRY_ASSIGN(auto symbols, export_through_view(conn));
  return symbols;
}

error::CoreResult<util::JsonText> export_portfolio_text(db::Connection& conn) {
  // A list the view cannot give is kept as none, and the view then answers
  // again below with its own error: while the tables are unchanged each such
  // call reads them once (the load runs only after a change, and then twice).
  auto kept = db::kept_value<KeptText>(conn, [](db::Connection& c) -> db::IfHandled<util::JsonText> {
    auto symbols = export_through_view(c);
    // A failed export is kept as none rather than as an error, so no error is stored with the
    // connection.
    if (!symbols) return std::optional<util::JsonText>();
    return std::optional<util::JsonText>(to_json_text(*symbols));
  });
  // Only a successful lookup holding a non-null text is copied out as the result.
  if (kept && *kept) return **kept;
  // Reached on a database error from the kept-value path or when no text was kept. This run
  // returns the export's own error, or its text if it now succeeds.
  WENDLE_TRY_ASSIGN(auto symbols, export_through_view(conn));
  return to_json_text(symbols);
}

// Counts how often the kept text was loaded, not how often it was handed out.
uint64_t export_text_loads(db::Connection& conn) { return db::kept_counts<KeptText>(conn).loads; }

}  // namespace portfolio_core::exports::portfolio
