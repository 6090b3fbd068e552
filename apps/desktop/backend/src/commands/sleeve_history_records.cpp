/*
 * Writes the two sleeve-history record shapes into a shared JsonWriter. The date, symbol, action
 * and total value arrive as text that is already JSON and go through raw_value unchanged, while
 * the trade figures go through field. json_string is the one place those texts are escaped, so a
 * caller escapes a repeated text once and reuses it across records.
 */
#include "commands/sleeve_history_records.h"

namespace wendle_finance_lib::commands::sleeve_history {

using portfolio_core::util::JsonWriter;

std::string json_string(std::string_view text) {
  std::string out;
  portfolio_core::util::append_json_string(out, text);
  return out;
}

void write_member_value(JsonWriter& out, std::string_view date, std::string_view symbol,
                        std::string_view value) {
  out.begin_object();
  out.key("snapshotDate");
  out.raw_value(date);
  out.key("symbol");
  out.raw_value(symbol);
  out.key("totalValue");
  out.raw_value(value);
  out.end_object();
}

void write_trade(JsonWriter& out, std::string_view date, std::string_view symbol, std::string_view action,
                 const TradeFigures& figures) {
  out.begin_object();
  out.key("order_date");
  out.raw_value(date);
  out.key("symbol");
  out.raw_value(symbol);
  out.key("action_type");
  out.raw_value(action);
  out.field("net_quantity", figures.net_quantity);
  out.field("weighted_avg_price", figures.weighted_avg_price);
  out.field("num_orders", figures.num_orders);
  out.end_object();
}

}  // namespace wendle_finance_lib::commands::sleeve_history
