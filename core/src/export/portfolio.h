// The portfolio export: the current holdings as the Portfolio screen shows
// them. One PortfolioSymbol per symbol of portfolio_summary whose total value
// is above 0, largest first, each with one PortfolioHolding per account that
// holds it. The symbol's totals stay numbers; the account rows carry finished
// display texts, written without regard to the process locale.
//
// Only reads, on a connection the caller lends it and holds the lock of.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "error/core_error.h"
#include "util/json_writer.h"

namespace portfolio_core::exports::portfolio {

// One account's position in a symbol; every value but current_value is text.
struct PortfolioHolding {
  std::string account;
  std::string description;
  double current_value = 0.0;     // rounded to cents, halves away from zero
  std::string quantity;           // "12.500"; "" when none or zero
  std::string last_price;         // "$85.00"; "--" when none
  std::string gain_loss;          // format_gain_loss
  std::string gain_loss_percent;  // "+6.25%"; "--" when none
  std::string cost_basis;         // "$1000.00"; "--" when none or zero
  std::string purchase_price;     // "$80.00"; "--" when the quantity is none or zero
};

struct PortfolioSymbol {
  std::string symbol;
  std::string description;
  std::optional<std::string> category;
  double total_value = 0.0;
  double total_quantity = 0.0;
  double total_cost_basis = 0.0;
  double total_gain_loss = 0.0;
  double gain_loss_percent = 0.0;
  int64_t num_accounts = 0;
  std::optional<double> current_price;
  std::optional<double> trailing_pe;
  std::optional<double> number_of_shares;
  std::optional<double> yield_30_day_sec;
  std::optional<double> yield_12_month_trailing;
  double estimated_annual_income_high = 0.0;  // from the 30-day SEC yield
  double estimated_annual_income_low = 0.0;   // from the trailing 12-month yield
  std::vector<PortfolioHolding> rows;
};

// The list as JSON text. The keys are part of the interface, camelCase and
// snake_case mixed: each symbol has symbol, description, category,
// totalValue, totalQuantity, totalCostBasis, totalGainLoss, gainLossPercent,
// numAccounts, current_price, trailing_pe, number_of_shares,
// yield_30_day_sec, yield_12_month_trailing, estimatedAnnualIncome_high,
// estimatedAnnualIncome_low and rows; each row account, description,
// currentValue, quantity, lastPrice, gainLoss, gainLossPercent, costBasis,
// purchasePrice.
util::JsonText to_json_text(const std::vector<PortfolioSymbol>& symbols);

// The whole list; the first failure of any statement or column read ends it
// (no partial list).
error::CoreResult<std::vector<PortfolioSymbol>> export_portfolio(db::Connection& conn);

// export_portfolio's list as to_json_text writes it. The text is kept with
// the connection and handed out again while `holdings`, `symbols` and
// `market_data`, the tables under portfolio_summary, are unchanged
// (db/kept_value.h).
error::CoreResult<util::JsonText> export_portfolio_text(db::Connection& conn);

// Reads of those tables made for export_portfolio_text on this connection so
// far, for tests and measurements.
uint64_t export_text_loads(db::Connection& conn);

// "+$12.50" above 0, "-$12.50" below 0, "--" for 0 and not-a-number.
std::string format_gain_loss(double value);

}  // namespace portfolio_core::exports::portfolio
