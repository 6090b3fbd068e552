#include "export/portfolio.h"

#include <cmath>

#include "util/decimal.h"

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

db::DbResult<PortfolioHolding> read_holding(const db::Row& row, const std::string& description) {
  WENDLE_TRY_ASSIGN(std::string account, row.get<std::string>(0));
  WENDLE_TRY_ASSIGN(std::optional<double> quantity, row.get<std::optional<double>>(1));
  WENDLE_TRY_ASSIGN(std::optional<double> cost_basis, row.get<std::optional<double>>(2));
  WENDLE_TRY_ASSIGN(std::optional<double> current_value, row.get<std::optional<double>>(3));
  WENDLE_TRY_ASSIGN(std::optional<double> last_price, row.get<std::optional<double>>(4));
  WENDLE_TRY_ASSIGN(std::optional<double> gain, row.get<std::optional<double>>(5));
  WENDLE_TRY_ASSIGN(std::optional<double> gain_percent, row.get<std::optional<double>>(6));

  PortfolioHolding h;
  h.account = std::move(account);
  h.description = description;
  h.current_value = std::round(current_value.value_or(0.0) * 100.0) / 100.0;
  h.quantity = negligible(quantity) ? "" : util::format_fixed(*quantity, 3);
  h.last_price = last_price ? dollars(*last_price) : "--";
  h.gain_loss = gain ? format_gain_loss(*gain) : "--";
  h.gain_loss_percent = gain_percent ? signed_percent(*gain_percent) : "--";
  h.cost_basis = negligible(cost_basis) ? "--" : dollars(*cost_basis);
  h.purchase_price = negligible(quantity) ? "--" : dollars(cost_basis.value_or(0.0) / *quantity);
  return h;
}

db::DbResult<std::vector<PortfolioHolding>> read_holdings(db::Connection& conn, const std::string& symbol,
                                                          const std::string& description) {
  return conn.query_all(
      "SELECT account_name, quantity, cost_basis, current_value, last_price, total_gain_loss_dollars, "
      "total_gain_loss_percent FROM holdings WHERE symbol = ?1 ORDER BY current_value DESC",
      [&](const db::Row& row) { return read_holding(row, description); }, symbol);
}

db::DbResult<double> zero_if_null(const db::Row& row, int index) {
  WENDLE_TRY_ASSIGN(std::optional<double> value, row.get<std::optional<double>>(index));
  return value.value_or(0.0);
}

// One summary row with its account rows, which are read on the same connection.
db::DbResult<PortfolioSymbol> map_symbol(const db::Row& row, db::Connection& conn) {
  PortfolioSymbol s;
  WENDLE_TRY_ASSIGN(s.symbol, row.get<std::string>(0));
  WENDLE_TRY_ASSIGN(s.description, row.get<std::string>(1));
  WENDLE_TRY_ASSIGN(s.rows, read_holdings(conn, s.symbol, s.description));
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

}  // namespace

std::string format_gain_loss(double value) {
  if (value > 0.0) return std::string("+").append(dollars(value));
  if (value < 0.0) return std::string("-").append(dollars(-value));
  return "--";
}

void to_json(nlohmann::ordered_json& json, const PortfolioHolding& h) {
  json = nlohmann::ordered_json::object();
  json["account"] = h.account;
  json["description"] = h.description;
  json["currentValue"] = h.current_value;
  json["quantity"] = h.quantity;
  json["lastPrice"] = h.last_price;
  json["gainLoss"] = h.gain_loss;
  json["gainLossPercent"] = h.gain_loss_percent;
  json["costBasis"] = h.cost_basis;
  json["purchasePrice"] = h.purchase_price;
}

void to_json(nlohmann::ordered_json& json, const PortfolioSymbol& s) {
  json = nlohmann::ordered_json::object();
  json["symbol"] = s.symbol;
  json["description"] = s.description;
  json["category"] = or_null(s.category);
  json["totalValue"] = s.total_value;
  json["totalQuantity"] = s.total_quantity;
  json["totalCostBasis"] = s.total_cost_basis;
  json["totalGainLoss"] = s.total_gain_loss;
  json["gainLossPercent"] = s.gain_loss_percent;
  json["numAccounts"] = s.num_accounts;
  json["current_price"] = or_null(s.current_price);
  json["trailing_pe"] = or_null(s.trailing_pe);
  json["number_of_shares"] = or_null(s.number_of_shares);
  json["yield_30_day_sec"] = or_null(s.yield_30_day_sec);
  json["yield_12_month_trailing"] = or_null(s.yield_12_month_trailing);
  json["estimatedAnnualIncome_high"] = s.estimated_annual_income_high;
  json["estimatedAnnualIncome_low"] = s.estimated_annual_income_low;
  json["rows"] = s.rows;
}

error::CoreResult<std::vector<PortfolioSymbol>> export_portfolio(db::Connection& conn) {
  WENDLE_TRY_ASSIGN(auto symbols,
                    conn.query_all("SELECT symbol, description, category, total_quantity, total_value, "
                                   "total_cost_basis, total_gain_loss, gain_loss_percent, num_accounts, "
                                   "current_price, trailing_pe, trailing_yield, yield_30_day_sec, "
                                   "number_of_shares, estimated_annual_income_trailing, "
                                   "estimated_annual_income_30day FROM portfolio_summary "
                                   "WHERE total_value > 0 ORDER BY total_value DESC",
                                   [&](const db::Row& row) { return map_symbol(row, conn); }));
  return symbols;
}

}  // namespace portfolio_core::exports::portfolio
