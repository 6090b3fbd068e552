// The cash-flow ledger: listing flows, adding a manual flow, switching a
// flow's performance flag and deleting a flow. `CashFlowDto` is the one record
// in which any command answers a row of `cash_flows` (the Modified Dietz
// report lists its period's flows with it too), and write_cash_flow its one
// writer: a ledger can be long, so its replies are written as JSON text.
//
// The writers refuse the demo source before taking any lock; each command
// holds one connection lock for all of its statements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection_manager.h"
#include "util/json_writer.h"

namespace wendle_finance_lib::commands::cash_flows {

using portfolio_core::db::DataSource;

struct CashFlowDto {
  int64_t id = 0;
  std::string effective_date;
  double amount = 0;  // signed: positive into the portfolio, negative out of it
  std::string flow_type;
  std::string status;
  bool included_in_performance = true;  // the stored integer is not 0
  std::optional<std::string> description;
  std::optional<std::string> account_id;
  std::string source;
};

// Writes the record as one object, keys in the order of its fields.
void write_cash_flow(portfolio_core::util::JsonWriter& out, const CashFlowDto& d);

// The column list every query of a CashFlowDto selects, in record order.
inline constexpr std::string_view kCashFlowColumns =
    "id, effective_date, amount, flow_type, status, included_in_performance, description, account_id, source";

// Maps a row selected with kCashFlowColumns; a value of the wrong type fails.
portfolio_core::db::DbResult<CashFlowDto> map_cash_flow(const portfolio_core::db::Row& row);

// The fingerprint text of a manual flow:
// "manual|<date>|<flow type>|<amount, 2 decimals>|<description or nothing>".
std::string manual_fingerprint_text(const std::string& effective_date, double amount,
                                    const std::string& flow_type,
                                    const std::optional<std::string>& description);

// CashFlowDto records, newest first.
error::AppResult<portfolio_core::util::JsonText> list_cash_flows(db::ConnectionManager& conn,
                                                                 const std::optional<std::string>& start_date,
                                                                 const std::optional<std::string>& end_date,
                                                                 std::optional<DataSource> source);

// The stored CashFlowDto record.
error::AppResult<portfolio_core::util::JsonText> add_manual_cash_flow(
    db::ConnectionManager& conn, const std::string& effective_date, double amount,
    const std::string& flow_type, const std::optional<std::string>& description,
    std::optional<DataSource> source);

error::AppResult<void> toggle_cash_flow_performance(db::ConnectionManager& conn, int64_t id, bool included,
                                                    std::optional<DataSource> source);

error::AppResult<void> delete_cash_flow(db::ConnectionManager& conn, int64_t id,
                                        std::optional<DataSource> source);

}  // namespace wendle_finance_lib::commands::cash_flows
