#include "export/portfolio.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "db/kept_value.h"
#include "export/holding_sums.h"
#include "util/decimal.h"
#include "util/json_object.h"

namespace portfolio_core::exports::portfolio {

namespace {

// Below this a quantity or cost basis counts as none.
constexpr double kNegligible = 0.000000001;

bool negligible(const std::optional<double>& value) { return !value || std::fabs(*value) < kNegligible; }

std::string dollars(double value) { return std::string("$").append(util::format_fixed(value, 2)); }

std::string signed_percent(double value) {
  std::string digits = util::format_fixed(value, 2);
  return (digits.front() == '-' ? digits : "+" + digits) + "%";
}

// Where a statement has the columns of an account row.
struct HoldingColumns {
  int account, quantity, cost_basis, current_value, last_price, gain, gain_percent;
};
// kHoldingsOfSymbolSql's and kAllHoldingsSql's.
constexpr HoldingColumns kStatementColumns{0, 1, 2, 3, 4, 5, 6};
// holding_sums' rows.
constexpr HoldingColumns kSumsColumns{3, 4, 2, 1, 6, 5, 7};

PortfolioHolding format_holding(std::string_view account, const std::optional<double>& quantity,
                                const std::optional<double>& cost_basis, const std::optional<double>& current_value,
                                const std::optional<double>& last_price, const std::optional<double>& gain,
                                const std::optional<double>& gain_percent) {
  PortfolioHolding h;
  h.account = account;
  h.current_value = std::round(current_value.value_or(0.0) * 100.0) / 100.0;
  h.quantity = negligible(quantity) ? "" : util::format_fixed(*quantity, 3);
  h.last_price = last_price ? dollars(*last_price) : "--";
  h.gain_loss = gain ? format_gain_loss(*gain) : "--";
  h.gain_loss_percent = gain_percent ? signed_percent(*gain_percent) : "--";
  h.cost_basis = negligible(cost_basis) ? "--" : dollars(*cost_basis);
  h.purchase_price = negligible(quantity) ? "--" : dollars(cost_basis.value_or(0.0) / *quantity);
  return h;
}

db::DbResult<PortfolioHolding> read_holding(const db::Row& row, const std::string& description) {
  const HoldingColumns& at = kStatementColumns;
  WENDLE_TRY_ASSIGN(std::string account, row.get<std::string>(at.account));
  WENDLE_TRY_ASSIGN(std::optional<double> quantity, row.get<std::optional<double>>(at.quantity));
  WENDLE_TRY_ASSIGN(std::optional<double> cost_basis, row.get<std::optional<double>>(at.cost_basis));
  WENDLE_TRY_ASSIGN(std::optional<double> current_value, row.get<std::optional<double>>(at.current_value));
  WENDLE_TRY_ASSIGN(std::optional<double> last_price, row.get<std::optional<double>>(at.last_price));
  WENDLE_TRY_ASSIGN(std::optional<double> gain, row.get<std::optional<double>>(at.gain));
  WENDLE_TRY_ASSIGN(std::optional<double> gain_percent, row.get<std::optional<double>>(at.gain_percent));
  PortfolioHolding h = format_holding(account, quantity, cost_basis, current_value, last_price, gain, gain_percent);
  h.description = description;
  return h;
}

// Column `column` as Row::get<std::optional<double>> reads it, straight off
// the statement; false when it is neither a number nor NULL.
bool read_number(sqlite3_stmt* stmt, int column, std::optional<double>& out) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL: out.reset(); return true;
    case SQLITE_FLOAT:
    case SQLITE_INTEGER: out = sqlite3_column_double(stmt, column); return true;
    default: return false;
  }
}

// An account row of holding_sums' (kSumsColumns), without its description;
// nullopt when read_holding would fail on it.
std::optional<PortfolioHolding> read_summed_holding(sqlite3_stmt* h, std::optional<double>& current_value) {
  const HoldingColumns& at = kSumsColumns;
  if (sqlite3_column_type(h, at.account) != SQLITE_TEXT) return std::nullopt;
  std::optional<double> quantity, cost_basis, last_price, gain, gain_percent;
  if (!read_number(h, at.quantity, quantity) || !read_number(h, at.cost_basis, cost_basis) ||
      !read_number(h, at.current_value, current_value) || !read_number(h, at.last_price, last_price) ||
      !read_number(h, at.gain, gain) || !read_number(h, at.gain_percent, gain_percent))
    return std::nullopt;
  return format_holding(holding_sums::text_of(h, at.account), quantity, cost_basis, current_value, last_price, gain,
                        gain_percent);
}

constexpr const char* kHoldingsOfSymbolSql =
    "SELECT account_name, quantity, cost_basis, current_value, last_price, total_gain_loss_dollars, "
    "total_gain_loss_percent FROM holdings WHERE symbol = ?1 ORDER BY current_value DESC";

// One symbol's account rows through `holdings`, kHoldingsOfSymbolSql
// prepared on first use (after the summary statement, as before) and then
// reused for every symbol.
db::DbResult<std::vector<PortfolioHolding>> read_holdings(db::Connection& conn,
                                                          std::optional<db::Statement>& holdings,
                                                          const std::string& symbol,
                                                          const std::string& description) {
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
// kHoldingsOfSymbolSql gives each symbol's: that statement walks the symbol's
// rows in row order and its sort keeps ties in that order. Keyed by the
// symbol's bytes, which is what its text `symbol = ?1` matches; a row that is
// not text never matches. Descriptions are filled in by the caller.
constexpr const char* kAllHoldingsSql =
    "SELECT account_name, quantity, cost_basis, current_value, last_price, total_gain_loss_dollars, "
    "total_gain_loss_percent, symbol FROM holdings WHERE typeof(symbol) = 'text' "
    "ORDER BY current_value DESC, id";

using HoldingsBySymbol = std::unordered_map<std::string, std::vector<PortfolioHolding>>;

// nullopt when any row fails to read: the rows are then read symbol by
// symbol, so that only an exported symbol's row can fail the export.
db::DbResult<std::optional<HoldingsBySymbol>> read_all_holdings(db::Connection& conn) {
  WENDLE_TRY_ASSIGN(db::Statement all, conn.prepare(kAllHoldingsSql));
  HoldingsBySymbol by_symbol;
  static const std::string kNoDescription;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, all.step());
    if (!has_row) break;
    auto symbol = all.row().get<std::string>(7);
    if (!symbol) return std::optional<HoldingsBySymbol>();
    auto holding = read_holding(all.row(), kNoDescription);
    if (!holding) return std::optional<HoldingsBySymbol>();
    by_symbol[*symbol].push_back(std::move(*holding));
  }
  return std::optional<HoldingsBySymbol>(std::move(by_symbol));
}

db::DbResult<double> zero_if_null(const db::Row& row, int index) {
  WENDLE_TRY_ASSIGN(std::optional<double> value, row.get<std::optional<double>>(index));
  return value.value_or(0.0);
}

// One summary row with its account rows, which are read on the same connection.
db::DbResult<PortfolioSymbol> map_symbol(const db::Row& row, db::Connection& conn,
                                        std::optional<db::Statement>& holdings,
                                        const std::optional<HoldingsBySymbol>& all_holdings) {
  PortfolioSymbol s;
  WENDLE_TRY_ASSIGN(s.symbol, row.get<std::string>(0));
  WENDLE_TRY_ASSIGN(s.description, row.get<std::string>(1));
  if (all_holdings) {
    if (auto found = all_holdings->find(s.symbol); found != all_holdings->end()) {
      s.rows = found->second;
      for (PortfolioHolding& h : s.rows) h.description = s.description;
    }
  } else {
    WENDLE_TRY_ASSIGN(s.rows, read_holdings(conn, holdings, s.symbol, s.description));
  }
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

template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

constexpr const char* kSummarySql =
    "SELECT symbol, description, category, total_quantity, total_value, total_cost_basis, total_gain_loss, "
    "gain_loss_percent, num_accounts, current_price, trailing_pe, trailing_yield, yield_30_day_sec, "
    "number_of_shares, estimated_annual_income_trailing, estimated_annual_income_30day FROM portfolio_summary "
    "WHERE total_value > 0 ORDER BY total_value DESC";

// The view's rounded figures, in its own words, for one symbol's sums and
// yields: ?1 the cost basis, ?2 the gain, ?3 the value, ?4 the trailing and
// ?5 the 30-day yield.
constexpr const char* kRoundedFiguresSql =
    "SELECT CASE WHEN ?1 > 0 THEN ROUND(?2 / ?1 * 100, 2) ELSE 0 END, "
    "CASE WHEN ?4 IS NOT NULL AND ?4 > 0 THEN ROUND(?3 * (?4 / 100), 2) ELSE 0 END, "
    "CASE WHEN ?5 IS NOT NULL AND ?5 > 0 THEN ROUND(?3 * (?5 / 100), 2) ELSE 0 END";

struct MarketFigures {
  std::optional<double> current_price, trailing_pe, trailing_yield, yield_30_day_sec, number_of_shares;
};

db::DbResult<void> bind_sum(db::Statement& stmt, int index, const holding_sums::Sum& sum) {
  if (sum.any) return stmt.bind(index, sum.total);
  return stmt.bind(index, int64_t{0});
}

// market_data by symbol; nullopt when a symbol is not text or a figure is
// neither REAL nor NULL.
db::DbResult<std::optional<std::unordered_map<std::string, MarketFigures>>> read_market(db::Connection& conn) {
  using Result = std::optional<std::unordered_map<std::string, MarketFigures>>;
  WENDLE_TRY_ASSIGN(db::Statement stmt,
                    conn.prepare("SELECT symbol, current_price, trailing_pe, trailing_yield, yield_30_day_sec, "
                                 "number_of_shares FROM market_data"));
  std::unordered_map<std::string, MarketFigures> market;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    sqlite3_stmt* h = stmt.handle();
    if (sqlite3_column_type(h, 0) != SQLITE_TEXT) return Result();
    for (int column = 1; column <= 5; ++column) {
      const int type = sqlite3_column_type(h, column);
      if (type != SQLITE_FLOAT && type != SQLITE_NULL) return Result();
    }
    const db::Row row = stmt.row();
    MarketFigures m;
    WENDLE_TRY_ASSIGN(m.current_price, row.get<std::optional<double>>(1));
    WENDLE_TRY_ASSIGN(m.trailing_pe, row.get<std::optional<double>>(2));
    WENDLE_TRY_ASSIGN(m.trailing_yield, row.get<std::optional<double>>(3));
    WENDLE_TRY_ASSIGN(m.yield_30_day_sec, row.get<std::optional<double>>(4));
    WENDLE_TRY_ASSIGN(m.number_of_shares, row.get<std::optional<double>>(5));
    market.emplace(std::string(holding_sums::text_of(h, 0)), m);
  }
  return Result(std::move(market));
}

// kSummarySql's rows without their account rows, from one pass over each
// table: the view's rows come in symbol order, and the final order keeps
// that order among equal values. Only the rounding is left to SQL, for
// symbols that need it. Gives nullopt when a stored value is not plain (a
// description that is not text, a category that is neither text nor NULL,
// or what holding_sums and read_market refuse); the view then answers.
//
// The account rows come from the same pass: each symbol's in row order,
// then sorted by value as kHoldingsOfSymbolSql sorts them (largest first,
// NULL last, equal values in row order).
db::DbResult<std::optional<std::vector<PortfolioSymbol>>> summary_in_one_pass(db::Connection& conn) {
  using Result = std::optional<std::vector<PortfolioSymbol>>;
  struct AccountRow {
    std::optional<double> value;  // as stored, for the order
    PortfolioHolding holding;
  };
  // Keyed by the address of the symbol as the sums' map keys it.
  std::unordered_map<const std::string*, std::vector<AccountRow>> rows_of;
  auto keep_row = [&](sqlite3_stmt* row, const std::string& symbol) {
    std::optional<double> value;
    auto holding = read_summed_holding(row, value);
    if (!holding) return false;
    rows_of[&symbol].push_back(AccountRow{value, std::move(*holding)});
    return true;
  };
  WENDLE_TRY_ASSIGN(auto sums, holding_sums::sum_holdings(conn, keep_row));
  if (!sums) return Result();
  WENDLE_TRY_ASSIGN(auto market, read_market(conn));
  if (!market) return Result();
  WENDLE_TRY_ASSIGN(db::Statement rounded, conn.prepare(kRoundedFiguresSql));
  WENDLE_TRY_ASSIGN(db::Statement symbols,
                    conn.prepare("SELECT symbol, description, category FROM symbols ORDER BY symbol"));
  std::vector<PortfolioSymbol> out;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, symbols.step());
    if (!has_row) break;
    sqlite3_stmt* h = symbols.handle();
    const int category_type = sqlite3_column_type(h, 2);
    if (sqlite3_column_type(h, 0) != SQLITE_TEXT || sqlite3_column_type(h, 1) != SQLITE_TEXT ||
        (category_type != SQLITE_TEXT && category_type != SQLITE_NULL))
      return Result();
    auto held = sums->find(std::string(holding_sums::text_of(h, 0)));
    if (held == sums->end() || !(held->second.current_value.total > 0)) continue;
    const holding_sums::HoldingSums& sum = held->second;
    PortfolioSymbol s;
    s.symbol = held->first;
    WENDLE_TRY_ASSIGN(s.description, symbols.row().get<std::string>(1));
    WENDLE_TRY_ASSIGN(s.category, symbols.row().get<std::optional<std::string>>(2));
    s.total_quantity = sum.quantity.total;
    s.total_value = sum.current_value.total;
    s.total_cost_basis = sum.cost_basis.total;
    s.total_gain_loss = sum.gain_loss.total;
    s.num_accounts = static_cast<int64_t>(sum.accounts.size());
    MarketFigures m;
    if (auto found = market->find(s.symbol); found != market->end()) m = found->second;
    s.current_price = m.current_price;
    s.trailing_pe = m.trailing_pe;
    s.yield_12_month_trailing = m.trailing_yield;
    s.yield_30_day_sec = m.yield_30_day_sec;
    s.number_of_shares = m.number_of_shares;
    const bool positive_yield = (m.trailing_yield && *m.trailing_yield > 0) ||
                                (m.yield_30_day_sec && *m.yield_30_day_sec > 0);
    if (s.total_cost_basis > 0 || positive_yield) {
      WENDLE_TRY(rounded.reset());
      WENDLE_TRY(bind_sum(rounded, 1, sum.cost_basis));
      WENDLE_TRY(bind_sum(rounded, 2, sum.gain_loss));
      WENDLE_TRY(bind_sum(rounded, 3, sum.current_value));
      WENDLE_TRY(rounded.bind(4, m.trailing_yield));
      WENDLE_TRY(rounded.bind(5, m.yield_30_day_sec));
      WENDLE_TRY_ASSIGN(bool has_figures, rounded.step());
      if (!has_figures) return Result();
      WENDLE_TRY_ASSIGN(s.gain_loss_percent, zero_if_null(rounded.row(), 0));
      WENDLE_TRY_ASSIGN(s.estimated_annual_income_low, zero_if_null(rounded.row(), 1));
      WENDLE_TRY_ASSIGN(s.estimated_annual_income_high, zero_if_null(rounded.row(), 2));
    }
    if (auto found = rows_of.find(&held->first); found != rows_of.end()) {
      std::vector<AccountRow>& rows = found->second;
      std::stable_sort(rows.begin(), rows.end(), [](const AccountRow& l, const AccountRow& r) {
        return l.value && (!r.value || *l.value > *r.value);
      });
      s.rows.reserve(rows.size());
      for (AccountRow& row : rows) {
        s.rows.push_back(std::move(row.holding));
        s.rows.back().description = s.description;
      }
    }
    out.push_back(std::move(s));
  }
  // Sorted by position, so that the symbols themselves move only once.
  std::vector<size_t> order(out.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t l, size_t r) { return out[l].total_value > out[r].total_value; });
  std::vector<PortfolioSymbol> sorted;
  sorted.reserve(out.size());
  for (size_t i : order) sorted.push_back(std::move(out[i]));
  return Result(std::move(sorted));
}

}  // namespace

std::string format_gain_loss(double value) {
  if (value > 0.0) return std::string("+").append(dollars(value));
  if (value < 0.0) return std::string("-").append(dollars(-value));
  return "--";
}

void to_json(nlohmann::ordered_json& json, const PortfolioHolding& h) {
  util::JsonObjectWriter out(json, 9);
  out.add("account", h.account);
  out.add("description", h.description);
  out.add("currentValue", h.current_value);
  out.add("quantity", h.quantity);
  out.add("lastPrice", h.last_price);
  out.add("gainLoss", h.gain_loss);
  out.add("gainLossPercent", h.gain_loss_percent);
  out.add("costBasis", h.cost_basis);
  out.add("purchasePrice", h.purchase_price);
}

void to_json(nlohmann::ordered_json& json, const PortfolioSymbol& s) {
  util::JsonObjectWriter out(json, 17);
  out.add("symbol", s.symbol);
  out.add("description", s.description);
  out.add("category", or_null(s.category));
  out.add("totalValue", s.total_value);
  out.add("totalQuantity", s.total_quantity);
  out.add("totalCostBasis", s.total_cost_basis);
  out.add("totalGainLoss", s.total_gain_loss);
  out.add("gainLossPercent", s.gain_loss_percent);
  out.add("numAccounts", s.num_accounts);
  out.add("current_price", or_null(s.current_price));
  out.add("trailing_pe", or_null(s.trailing_pe));
  out.add("number_of_shares", or_null(s.number_of_shares));
  out.add("yield_30_day_sec", or_null(s.yield_30_day_sec));
  out.add("yield_12_month_trailing", or_null(s.yield_12_month_trailing));
  out.add("estimatedAnnualIncome_high", s.estimated_annual_income_high);
  out.add("estimatedAnnualIncome_low", s.estimated_annual_income_low);
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  rows.get_ref<nlohmann::ordered_json::array_t&>().reserve(s.rows.size());
  for (const PortfolioHolding& h : s.rows) rows.push_back(h);
  out.add("rows", std::move(rows));
}

util::JsonText to_json_text(const std::vector<PortfolioSymbol>& symbols) {
  util::JsonWriter out;
  // Room for the usual symbol and account row, so the text is not copied as it grows.
  size_t rows = 0;
  for (const PortfolioSymbol& s : symbols) rows += s.rows.size();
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

// The list through the view and its statements, whatever the tables hold.
error::CoreResult<std::vector<PortfolioSymbol>> export_through_view(db::Connection& conn) {
  std::optional<db::Statement> holdings;
  WENDLE_TRY_ASSIGN(std::optional<HoldingsBySymbol> all_holdings, read_all_holdings(conn));
  WENDLE_TRY_ASSIGN(auto symbols, conn.query_all(kSummarySql, [&](const db::Row& row) {
                      return map_symbol(row, conn, holdings, all_holdings);
                    }));
  return symbols;
}

struct KeptText : db::KeptValue<util::JsonText> {};

}  // namespace

error::CoreResult<std::vector<PortfolioSymbol>> export_portfolio(db::Connection& conn) {
  // Any failure of the shortcut is left to the statements to meet and report.
  if (auto fast = summary_in_one_pass(conn); fast && *fast) return std::move(**fast);
  return export_through_view(conn);
}

error::CoreResult<util::JsonText> export_portfolio_text(db::Connection& conn) {
  auto kept = db::kept_value<KeptText>(
      conn, [](db::Connection& c) -> db::DbResult<std::optional<util::JsonText>> {
        WENDLE_TRY_ASSIGN(auto fast, summary_in_one_pass(c));
        if (!fast) return std::optional<util::JsonText>();
        return std::optional<util::JsonText>(to_json_text(*fast));
      });
  if (kept && *kept) return **kept;
  WENDLE_TRY_ASSIGN(auto symbols, export_through_view(conn));
  return to_json_text(symbols);
}

uint64_t export_text_loads(db::Connection& conn) { return db::kept_loads<KeptText>(conn); }

}  // namespace portfolio_core::exports::portfolio
