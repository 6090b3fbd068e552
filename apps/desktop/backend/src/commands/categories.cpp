/*
 * Implements the category commands over the `categories` table and the free text
 * `symbols.category`. Each writer trims its arguments, checks them with EXISTS queries through
 * test, writes, and answers with load_list read on the same connection under the same lock. Names
 * match by LOWER(TRIM(stored)) against the trimmed argument, so stored spacing and ASCII case
 * never separate two names. Writes to `symbols.category` run inside reclassifying, so the snapshot
 * splits move with them.
 */
#include "commands/categories.h"

#include <sqlite3.h>

#include "snapshot/snapshot.h"
#include "util/text.h"

namespace wendle_finance_lib::commands::categories {
namespace {

using error::AppResult;
using error::Error;
using portfolio_core::db::Connection;
using portfolio_core::db::Row;
using portfolio_core::snapshot::reclassifying;

constexpr const char* kEmptyName = "Category name cannot be empty.";

std::string trimmed(const std::string& text) { return std::string(portfolio_core::util::trim(text)); }

Error already_exists(const std::string& name) {
  return Error::message("A category named '" + name + "' already exists.");
}

// The category list on `c`. A failing step fails the whole list rather than
// answering the rows read so far as if they were all.
AppResult<std::vector<std::string>> load_list(Connection& c) {
  // Steps the statement itself: a failing step fails the whole list, while a name that cannot be
  // read as text is skipped.
  WENDLE_TRY_ASSIGN(auto stmt, c.prepare("SELECT name FROM categories ORDER BY name"));
  std::vector<std::string> names;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    auto name = stmt.row().get<std::string>(0);
    if (name) names.push_back(std::move(*name));  // a NULL name is no category
  }
  return names;
}

// A yes/no test. Its failure (a lock another program holds, say) fails the
// command: read as "no", it would let a write through that the test forbids.
template <typename... A>
AppResult<bool> test(Connection& c, const char* sql, const A&... args) {
  // EXISTS yields 0 or 1, read here as false or true.
  WENDLE_TRY_ASSIGN(bool yes, c.query_row(
                                  sql, [](const Row& row) { return row.get<bool>(0); }, args...));
  return yes;
}

// Both tables count, so a name used only in `symbols.category` is taken too, e.g. a symbol with
// category " Bonds " makes creating "bonds" fail.
constexpr const char* kInUseSql =
    "SELECT EXISTS(SELECT 1 FROM categories WHERE LOWER(TRIM(name)) = LOWER(?1) "
    "UNION ALL SELECT 1 FROM symbols WHERE LOWER(TRIM(category)) = LOWER(?1))";

// ?1 the new name, ?2 the old one: a use of the new name that is not a use of
// the old one (so a change of letter case never conflicts with itself).
constexpr const char* kConflictSql =
    "SELECT EXISTS("
    "SELECT 1 FROM categories WHERE LOWER(TRIM(name)) = LOWER(?1) AND LOWER(TRIM(name)) <> LOWER(?2) "
    "UNION ALL "
    "SELECT 1 FROM symbols WHERE LOWER(TRIM(category)) = LOWER(?1) AND LOWER(TRIM(category)) <> LOWER(?2))";

constexpr const char* kCategoryExistsSql =
    "SELECT EXISTS(SELECT 1 FROM categories WHERE LOWER(TRIM(name)) = LOWER(?1))";

// Deletes every matching row, so "Bonds" and " bonds" would both go.
constexpr const char* kDeleteMatchingSql = "DELETE FROM categories WHERE LOWER(TRIM(name)) = LOWER(?1)";

}  // namespace

AppResult<std::vector<std::string>> list_categories(db::ConnectionManager& conn,
                                                    std::optional<DataSource> source) {
  return conn.with_conn(source, false, [](Connection& c) { return load_list(c); });
}

AppResult<std::vector<std::string>> create_category(db::ConnectionManager& conn, const std::string& name,
                                                    std::optional<DataSource> source) {
  return conn.with_write_conn(source, [&](Connection& c) -> AppResult<std::vector<std::string>> {
    const std::string n = trimmed(name);
    if (n.empty()) return portfolio_core::fail(Error::message(kEmptyName));
    // The pre-check gives the readable message before any insert is tried.
    WENDLE_TRY_ASSIGN(bool in_use, test(c, kInUseSql, n));
    if (in_use) return portfolio_core::fail(already_exists(n));
    auto inserted = c.execute("INSERT INTO categories (name) VALUES (?1)", n);
    if (!inserted) {
      // A constraint failure the pre-check did not foresee is answered with the same "already
      // exists" message; any other failure is passed on as a database error.
      if (inserted.error().code == SQLITE_CONSTRAINT) return portfolio_core::fail(already_exists(n));
      return portfolio_core::fail(Error::database(std::move(inserted).error()));
    }
    return load_list(c);
  });
}

AppResult<std::vector<std::string>> delete_category(db::ConnectionManager& conn, const std::string& name,
                                                    std::optional<DataSource> source) {
  return conn.with_write_conn(source, [&](Connection& c) -> AppResult<std::vector<std::string>> {
    const std::string n = trimmed(name);
    if (n.empty()) return portfolio_core::fail(Error::message(kEmptyName));
    // Only symbols block a delete; a name listed in `categories` and used by no symbol can be
    // deleted.
    WENDLE_TRY_ASSIGN(const int64_t in_use,
                      c.query_row(
                          "SELECT COUNT(1) FROM symbols WHERE LOWER(TRIM(category)) = LOWER(?1)",
                          [](const Row& r) { return r.get<int64_t>(0); }, n));
    if (in_use > 0) {
      // Example: one symbol gives "1 symbol", three give "3 symbols".
      return portfolio_core::fail(Error::message("Cannot delete '" + n + "' \xE2\x80\x94 it still has " +
                                                 std::to_string(in_use) + " symbol" +
                                                 (in_use == 1 ? "" : "s") + ". Move them first."));
    }
    WENDLE_TRY_ASSIGN(int deleted, c.execute(kDeleteMatchingSql, n));
    // Zero rows means no listed name matched, even if the name was free of symbols.
    if (deleted == 0) return portfolio_core::fail(Error::message("Category '" + n + "' not found."));
    return load_list(c);
  });
}

AppResult<std::vector<std::string>> rename_category(db::ConnectionManager& conn,
                                                    const std::string& old_category,
                                                    const std::string& new_category,
                                                    std::optional<DataSource> source) {
  return conn.with_write_conn(source, [&](Connection& c) -> AppResult<std::vector<std::string>> {
    const std::string old_name = trimmed(old_category);
    const std::string new_name = trimmed(new_category);
    if (new_name.empty()) return portfolio_core::fail(Error::message(kEmptyName));
    // kConflictSql leaves out uses of the old name, so renaming "bonds" to "Bonds" passes the
    // test.
    WENDLE_TRY_ASSIGN(bool taken, test(c, kConflictSql, new_name, old_name));
    if (taken) return portfolio_core::fail(already_exists(new_name));
    // The symbols, their values across the splits and the category list
    // change together or not at all.
    WENDLE_TRY(reclassifying(c, [&]() -> AppResult<void> {
      // Symbols move first, and all of them in one statement.
      WENDLE_TRY(
          c.execute("UPDATE symbols SET category = ?1, updated_at = CURRENT_TIMESTAMP "
                    "WHERE LOWER(TRIM(category)) = LOWER(?2)",
                    new_name, old_name));
      // Only a listed old name is replaced; a name used only by symbols gets no new `categories`
      // row.
      WENDLE_TRY_ASSIGN(bool listed, test(c, kCategoryExistsSql, old_name));
      if (listed) {
        WENDLE_TRY(c.execute(kDeleteMatchingSql, old_name));
        // After the delete, a case-only rename such as "bonds" to "Bonds" inserts the new
        // spelling; OR IGNORE leaves an existing matching row alone.
        WENDLE_TRY(c.execute("INSERT OR IGNORE INTO categories (name) VALUES (?1)", new_name));
      }
      return {};
    }));
    return load_list(c);
  });
}

AppResult<std::string> update_symbol_category(db::ConnectionManager& conn, const std::string& symbol,
                                              const std::string& new_category,
                                              std::optional<DataSource> source) {
  return conn.with_write_conn(source, [&](Connection& c) -> AppResult<std::string> {
    const std::string s = trimmed(symbol);
    const std::string category = trimmed(new_category);
    // Unlike the category matches, the symbol is matched exactly as given after trimming; an empty
    // category is stored as the empty text.
    WENDLE_TRY_ASSIGN(int changed, reclassifying(c, [&] {
                        return c.execute(
                            "UPDATE symbols SET category = ?1, updated_at = CURRENT_TIMESTAMP "
                            "WHERE symbol = ?2",
                            category, s);
                      }));
    // changed is the row count from the update, passed through reclassifying; zero means no symbol
    // has that exact text, which is still answered as success.
    if (changed > 0) return "Updated " + s + " category to '" + category + "'";
    return "Symbol " + s + " not found";
  });
}

AppResult<std::string> reset_categories(db::ConnectionManager& conn, std::optional<DataSource> source) {
  return conn.with_write_conn(source, [](Connection& c) -> AppResult<std::string> {
    // Clears every symbol's category; the `categories` table is left as it is, so defined names
    // stay listed.
    WENDLE_TRY_ASSIGN(int changed, reclassifying(c, [&] {
                        return c.execute("UPDATE symbols SET category = NULL WHERE category IS NOT NULL");
                      }));
    // The count covers only symbols that had a category, e.g. 4 of 10 symbols gives "Reset 4
    // symbol categories…".
    return "Reset " + std::to_string(changed) + " symbol categories to NULL. Ready for re-enrichment.";
  });
}

}  // namespace wendle_finance_lib::commands::categories
