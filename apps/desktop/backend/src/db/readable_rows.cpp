#include "db/readable_rows.h"

#include <utility>
#include <vector>

namespace wendle_finance_lib::db {
namespace {

using portfolio_core::db::Row;

// Columns that the schema lets be NULL but that our readers need: our import
// never leaves a trade without its amount, and the proposal search and the
// decision list fail on one that has none.
const std::pair<const char*, const char*> kValueRequired[] = {{"transactions", "amount"}};

struct Column {
  std::string name;
  std::string type;  // the declared type, upper-cased
};

}  // namespace

portfolio_core::db::DbResult<bool> has_unreadable_row(portfolio_core::db::Connection& conn,
                                                      const std::string& table) {
  WENDLE_TRY_ASSIGN(auto columns,
                    conn.query_all(
                        "SELECT name, upper(type) FROM pragma_table_info(?1, 'main') ORDER BY cid",
                        [](const Row& r) -> portfolio_core::db::DbResult<Column> {
                          WENDLE_TRY_ASSIGN(auto name, r.get<std::string>(0));
                          WENDLE_TRY_ASSIGN(auto type, r.get<std::string>(1));
                          return Column{std::move(name), std::move(type)};
                        },
                        table));
  std::string unreadable;
  auto add = [&](const std::string& condition) {
    unreadable += (unreadable.empty() ? "" : " OR ") + condition;
  };
  for (const Column& column : columns) {
    const std::string type_of = "typeof(" + portfolio_core::db::quoted_identifier(column.name) + ")";
    if (column.type == "REAL") add(type_of + " IN ('text', 'blob')");
    // A whole number in an INTEGER column is stored as one; what stays REAL is
    // a fraction or out of range, which the integer readers refuse.
    if (column.type == "INTEGER") add(type_of + " IN ('real', 'text', 'blob')");
    if (column.type == "TEXT") add(type_of + " = 'blob'");
    for (const auto& [required_table, required_column] : kValueRequired)
      if (table == required_table && column.name == required_column)
        add(portfolio_core::db::quoted_identifier(column.name) + " IS NULL");
  }
  if (unreadable.empty()) return false;
  WENDLE_TRY_ASSIGN(auto found, conn.query_row("SELECT EXISTS (SELECT 1 FROM main." +
                                                   portfolio_core::db::quoted_identifier(table) + " WHERE " +
                                                   unreadable + ")",
                                               [](const Row& r) { return r.get<bool>(0); }));
  return found;
}

}  // namespace wendle_finance_lib::db
