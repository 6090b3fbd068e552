#include "db/our_schema.h"

#include <cstdio>
#include <cstdlib>

#include "db/connection.h"
#include "db/migrations.h"

namespace wendle_finance_lib::db::our_schema {
namespace {

using portfolio_core::db::Connection;

portfolio_core::db::DbResult<std::vector<Object>> read(Connection& conn) {
  return conn.query_all(
      "SELECT type, name, tbl_name, sql FROM sqlite_master "
      "WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' ORDER BY rowid",
      [](const portfolio_core::db::Row& r) -> portfolio_core::db::DbResult<Object> {
        WENDLE_TRY_ASSIGN(auto type, r.get<std::string>(0));
        WENDLE_TRY_ASSIGN(auto name, r.get<std::string>(1));
        WENDLE_TRY_ASSIGN(auto table, r.get<std::string>(2));
        WENDLE_TRY_ASSIGN(auto sql, r.get<std::string>(3));
        return Object{std::move(type), std::move(name), std::move(table), std::move(sql)};
      });
}

std::vector<Object> build() {
  // An empty database holds nothing that the runner's removal of foreign
  // objects would have to compare with this list, so the runner can build
  // it without asking for it.
  auto conn = Connection::open(":memory:", portfolio_core::db::kPortfolioOpenFlags);
  if (conn) {
    if (auto built = migrations::run_migrations(*conn)) {
      if (auto objects = read(*conn); objects && !objects->empty()) return std::move(*objects);
    }
  }
  // Only a broken build gets here: the steps cannot fail on an empty
  // in-memory database, and without the list no file could be judged.
  std::fprintf(stderr, "the schema could not be built in memory\n");
  std::abort();
}

}  // namespace

const std::vector<Object>& objects() {
  static const std::vector<Object> all = build();
  return all;
}

const Object* find(const std::string& type, const std::string& name) {
  for (const Object& o : objects())
    if (o.type == type && o.name == name) return &o;
  return nullptr;
}

bool has_name(const std::string& name) {
  for (const Object& o : objects())
    if (o.name == name) return true;
  return false;
}

std::vector<std::string> tables() {
  std::vector<std::string> names;
  for (const Object& o : objects())
    if (o.type == "table") names.push_back(o.name);
  return names;
}

}  // namespace wendle_finance_lib::db::our_schema
