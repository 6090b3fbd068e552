#include "db/owned_sql.h"

#include <optional>

#include "db/our_schema.h"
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

// An index is ours when its name and stored text are exactly one that the
// schema or a step creates. Another index on a table that is not ours is
// that table's business and stays, unless it took one of our names.
bool foreign_index(const Stored& s, const std::string& table) {
  if (const our_schema::Object* ours = our_schema::find("index", s.name))
    return !s.sql || *s.sql != ours->sql;
  if (our_schema::has_name(s.name)) return true;
  for (const std::string& t : our_schema::tables())
    if (t == table) return true;
  return false;
}

portfolio_core::db::DbResult<std::vector<Stored>> foreign(Connection& conn) {
  struct Listed {
    Stored stored;
    std::string table;
  };
  // The indexes that constraints make have no text and cannot be dropped;
  // they are not listed.
  WENDLE_TRY_ASSIGN(
      auto listed,
      conn.query_all(
          "SELECT type, name, sql, tbl_name FROM sqlite_master "
          "WHERE type IN ('view', 'trigger') OR (type = 'index' AND sql IS NOT NULL) "
          "ORDER BY name, type",
          [](const portfolio_core::db::Row& r) -> portfolio_core::db::DbResult<Listed> {
            WENDLE_TRY_ASSIGN(auto type, r.get<std::string>(0));
            WENDLE_TRY_ASSIGN(auto name, r.get<std::string>(1));
            WENDLE_TRY_ASSIGN(auto sql, r.get<std::optional<std::string>>(2));
            WENDLE_TRY_ASSIGN(auto table, r.get<std::string>(3));
            return Listed{Stored{std::move(type), std::move(name), std::move(sql)}, std::move(table)};
          }));
  std::vector<Stored> out;
  for (Listed& l : listed) {
    Stored& s = l.stored;
    if (s.type == "index") {
      if (foreign_index(s, l.table)) out.push_back(std::move(s));
      continue;
    }
    const Owned* ours = owned_named(s.type, s.name);
    if (ours && s.sql && *s.sql == stored_form(ours->create_sql)) continue;
    out.push_back(std::move(s));
  }
  return out;
}

// Drops the foreign objects in one transaction of its own.
portfolio_core::db::DbResult<void> drop(Connection& conn) {
  WENDLE_TRY_ASSIGN(auto objects, foreign(conn));
  if (objects.empty()) return {};
  WENDLE_TRY_ASSIGN(auto tx, portfolio_core::db::WriteTransaction::begin(conn, "drop_foreign"));
  for (const Stored& s : objects) {
    // A trigger on a dropped view goes with it; IF EXISTS covers that.
    const char* drop = s.type == "view"    ? "DROP VIEW IF EXISTS "
                       : s.type == "index" ? "DROP INDEX IF EXISTS "
                                           : "DROP TRIGGER IF EXISTS ";
    WENDLE_TRY(conn.execute_batch(drop + portfolio_core::db::quoted_identifier(s.name) + ";"));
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

portfolio_core::db::DbResult<void> drop_foreign(Connection& conn) { return drop(conn); }

portfolio_core::db::DbResult<void> drop_tables_in_place_of_ours(Connection& conn) {
  WENDLE_TRY_ASSIGN(auto tables,
                    conn.query_all("SELECT name FROM sqlite_master WHERE type = 'table'",
                                   [](const portfolio_core::db::Row& r) { return r.get<std::string>(0); }));
  for (const std::string& name : tables) {
    if (our_schema::has_name(name) && !our_schema::find("table", name))
      WENDLE_TRY(conn.execute_batch("DROP TABLE " + portfolio_core::db::quoted_identifier(name) + ";"));
  }
  return {};
}

}  // namespace wendle_finance_lib::db::owned_sql
