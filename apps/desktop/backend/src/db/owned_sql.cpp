#include "db/owned_sql.h"

#include <optional>

#include "db/schema.h"

namespace wendle_finance_lib::db::owned_sql {

const char* const kAllocationDecisionsTriggerSql =
    R"sql(CREATE TRIGGER IF NOT EXISTS trg_allocation_decisions_updated_at
AFTER UPDATE ON allocation_decisions
FOR EACH ROW
WHEN NEW.updated_at = OLD.updated_at
BEGIN
    UPDATE allocation_decisions SET updated_at = CURRENT_TIMESTAMP WHERE id = NEW.id;
END;)sql";

const char* const kAccountAliasesTriggerSql =
    R"sql(CREATE TRIGGER IF NOT EXISTS trg_account_aliases_updated_at
AFTER UPDATE ON account_aliases
FOR EACH ROW
WHEN NEW.updated_at = OLD.updated_at
BEGIN
    UPDATE account_aliases SET updated_at = CURRENT_TIMESTAMP WHERE account_id = NEW.account_id;
END;)sql";

namespace {

using portfolio_core::db::Connection;
namespace base = portfolio_core::db;

struct Owned {
  const char* type;
  const char* name;
  const char* table;  // the table a trigger is on; none for a view
  const char* create_sql;
};

// Every view and trigger that the base schema and the migration steps write.
// No step has ever written another text for one of them.
const std::vector<Owned>& owned() {
  static const std::vector<Owned> objects = {
      {"view", "portfolio_summary", nullptr, base::kPortfolioSummaryViewSql},
      {"view", "category_breakdown", nullptr, base::kCategoryBreakdownViewSql},
      {"view", "sleeve_summary", nullptr, base::kSleeveSummaryViewSql},
      {"trigger", "trg_sleeves_updated_at", "sleeves", base::kSleevesUpdatedAtTriggerSql},
      {"trigger", "trg_allocation_decisions_updated_at", "allocation_decisions",
       kAllocationDecisionsTriggerSql},
      {"trigger", "trg_account_aliases_updated_at", "account_aliases", kAccountAliasesTriggerSql},
  };
  return objects;
}

const Owned* owned_named(const std::string& type, const std::string& name) {
  for (const Owned& o : owned())
    if (type == o.type && name == o.name) return &o;
  return nullptr;
}

struct Stored {
  std::string type, name;
  std::optional<std::string> sql;
};

portfolio_core::db::DbResult<std::vector<Stored>> foreign(Connection& conn) {
  WENDLE_TRY_ASSIGN(
      auto stored,
      conn.query_all("SELECT type, name, sql FROM sqlite_master "
                     "WHERE type IN ('view', 'trigger') ORDER BY name, type",
                     [](const portfolio_core::db::Row& r) -> portfolio_core::db::DbResult<Stored> {
                       WENDLE_TRY_ASSIGN(auto type, r.get<std::string>(0));
                       WENDLE_TRY_ASSIGN(auto name, r.get<std::string>(1));
                       WENDLE_TRY_ASSIGN(auto sql, r.get<std::optional<std::string>>(2));
                       return Stored{std::move(type), std::move(name), std::move(sql)};
                     }));
  std::vector<Stored> out;
  for (Stored& s : stored) {
    const Owned* ours = owned_named(s.type, s.name);
    if (ours && s.sql && *s.sql == stored_form(ours->create_sql)) continue;
    out.push_back(std::move(s));
  }
  return out;
}

std::string quoted_name(const std::string& name) {
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

portfolio_core::db::DbResult<bool> table_exists(Connection& conn, const char* table) {
  WENDLE_TRY_ASSIGN(auto found,
                    conn.query_optional(
                        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1",
                        [](const portfolio_core::db::Row& r) { return r.get<int>(0); }, std::string(table)));
  return found.has_value();
}

// Drops the foreign objects in one transaction of its own; with `recreate`,
// each of ours among them is created again with our text in the same one.
portfolio_core::db::DbResult<void> drop(Connection& conn, bool recreate) {
  WENDLE_TRY_ASSIGN(auto objects, foreign(conn));
  if (objects.empty()) return {};
  WENDLE_TRY_ASSIGN(auto tx, portfolio_core::db::Transaction::begin(conn));
  for (const Stored& s : objects) {
    // A trigger on a dropped view goes with it; IF EXISTS covers that.
    WENDLE_TRY(conn.execute_batch((s.type == "view" ? "DROP VIEW IF EXISTS " : "DROP TRIGGER IF EXISTS ") +
                                  quoted_name(s.name) + ";"));
  }
  if (recreate) {
    for (const Stored& s : objects) {
      const Owned* ours = owned_named(s.type, s.name);
      if (!ours) continue;
      if (ours->table) {
        WENDLE_TRY_ASSIGN(bool has_table, table_exists(conn, ours->table));
        if (!has_table) continue;
      }
      WENDLE_TRY(conn.execute_batch(ours->create_sql));
    }
  }
  WENDLE_TRY(tx.commit());
  return {};
}

}  // namespace

std::string stored_form(std::string create_sql) {
  const std::string conditional = " IF NOT EXISTS";
  if (auto at = create_sql.find(conditional); at != std::string::npos)
    create_sql.erase(at, conditional.size());
  while (!create_sql.empty() && (create_sql.back() == ';' || create_sql.back() == '\n'))
    create_sql.pop_back();
  return create_sql;
}

portfolio_core::db::DbResult<std::vector<std::string>> foreign_objects(Connection& conn) {
  WENDLE_TRY_ASSIGN(auto objects, foreign(conn));
  std::vector<std::string> names;
  for (const Stored& s : objects) names.push_back(s.type + " " + s.name);
  return names;
}

portfolio_core::db::DbResult<void> drop_foreign(Connection& conn) { return drop(conn, false); }

portfolio_core::db::DbResult<void> replace_foreign(Connection& conn) { return drop(conn, true); }

}  // namespace wendle_finance_lib::db::owned_sql
