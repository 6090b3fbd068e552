/*
 * Implements the sleeve commands. Each one runs on a connection from the ConnectionManager,
 * applies its statements, and answers with the full listing that load_all reads on that same
 * connection. Writers of several statements go through all_or_nothing, so a failure keeps none of
 * their changes. Names are trimmed before their empty check, and a constraint failure on a name
 * write becomes a taken-name message.
 */
#include "commands/sleeves.h"

#include <sqlite3.h>

#include <cstdint>

#include "util/text.h"

namespace wendle_finance_lib::commands::sleeves {
namespace {

using error::AppResult;
using error::Error;
using portfolio_core::db::Connection;
using portfolio_core::db::DbError;

// Loads every sleeve and writes them as JSON text; a load failure propagates as the command's
// error.
AppResult<Listing> listing(Connection& c) {
  WENDLE_TRY_ASSIGN(auto all, portfolio_core::exports::sleeves::load_all(c));
  return portfolio_core::exports::sleeves::to_json_text(all);
}

Error empty_name() { return Error::message("Sleeve name cannot be empty."); }

// A violated constraint, whichever it is, reads as a taken name.
Error name_failure(DbError e, const std::string& name) {
  if (e.code == SQLITE_CONSTRAINT) return Error::message("A sleeve named '" + name + "' already exists.");
  // Any other failure keeps its database error unchanged.
  return Error::database(std::move(e));
}

}  // namespace

AppResult<Listing> get_sleeves(db::ConnectionManager& conn, std::optional<DataSource> source) {
  return conn.with_conn(source, false, [](Connection& c) { return listing(c); });
}

AppResult<Listing> create_sleeve(db::ConnectionManager& conn, const std::string& sleeve_id,
                                 const std::string& name, const std::optional<std::string>& role,
                                 const std::optional<std::string>& notes_markdown,
                                 std::optional<DataSource> source) {
  return conn.with_write_conn(source, [&](Connection& c) -> AppResult<Listing> {
    // Trimming comes before the empty check, so a name of only spaces is refused and a stored name
    // has no outer whitespace.
    const std::string n(portfolio_core::util::trim(name));
    if (n.empty()) return portfolio_core::fail(empty_name());
    auto inserted =
        c.execute("INSERT INTO sleeves (sleeve_id, name, role, notes_markdown) VALUES (?1, ?2, ?3, ?4)",
                  sleeve_id, n, role, notes_markdown);
    // The error is moved out of the failed result and reported together with the trimmed name.
    if (!inserted) return portfolio_core::fail(name_failure(std::move(inserted).error(), n));
    return listing(c);
  });
}

AppResult<Listing> update_sleeve(db::ConnectionManager& conn, const std::string& sleeve_id,
                                 const std::optional<std::string>& name,
                                 const std::optional<std::string>& role,
                                 const std::optional<std::string>& notes_markdown,
                                 std::optional<DataSource> source) {
  return conn.with_write_conn(source, [&](Connection& c) -> AppResult<Listing> {
    // All three updates share one transaction, with the name first: an empty or taken name fails
    // before role and notes are written, and a later failure undoes the rename.
    WENDLE_TRY(portfolio_core::db::all_or_nothing(c, "update_sleeve", [&]() -> AppResult<void> {
      if (name) {
        const std::string n(portfolio_core::util::trim(*name));
        if (n.empty()) return portfolio_core::fail(empty_name());
        auto renamed = c.execute("UPDATE sleeves SET name = ?1 WHERE sleeve_id = ?2", n, sleeve_id);
        if (!renamed) return portfolio_core::fail(name_failure(std::move(renamed).error(), n));
      }
      if (role) WENDLE_TRY(c.execute("UPDATE sleeves SET role = ?1 WHERE sleeve_id = ?2", *role, sleeve_id));
      if (notes_markdown) {
        WENDLE_TRY(c.execute("UPDATE sleeves SET notes_markdown = ?1 WHERE sleeve_id = ?2", *notes_markdown,
                             sleeve_id));
      }
      return {};
    }));
    return listing(c);
  });
}

AppResult<Listing> delete_sleeve(db::ConnectionManager& conn, const std::string& sleeve_id,
                                 std::optional<DataSource> source) {
  return conn.with_write_conn(source, [&](Connection& c) -> AppResult<Listing> {
    WENDLE_TRY(c.execute("DELETE FROM sleeves WHERE sleeve_id = ?1", sleeve_id));
    return listing(c);
  });
}

AppResult<Listing> reorder_sleeves(db::ConnectionManager& conn, const std::vector<std::string>& sleeve_ids,
                                   std::optional<DataSource> source) {
  return conn.with_write_conn(source, [&](Connection& c) -> AppResult<Listing> {
    WENDLE_TRY(portfolio_core::db::all_or_nothing(c, "reorder_sleeves", [&]() -> AppResult<void> {
      // One prepared statement is reset and rebound for each id, so the ids get positions 0, 1, 2
      // and so on in list order. Sleeves absent from the list keep their old display_order.
      WENDLE_TRY_ASSIGN(auto stmt, c.prepare("UPDATE sleeves SET display_order = ?1 WHERE sleeve_id = ?2"));
      for (size_t i = 0; i < sleeve_ids.size(); ++i) {
        WENDLE_TRY(stmt.reset());
        // The index is cast to int64_t so that it binds as an integer.
        WENDLE_TRY(stmt.bind_all(static_cast<int64_t>(i), sleeve_ids[i]));
        WENDLE_TRY(stmt.run());
      }
      return {};
    }));
    return listing(c);
  });
}

AppResult<Listing> add_symbol_to_sleeve(db::ConnectionManager& conn, const std::string& sleeve_id,
                                        const std::string& symbol, std::optional<DataSource> source) {
  return conn.with_write_conn(source, [&](Connection& c) -> AppResult<Listing> {
    // The unique index on symbol makes REPLACE drop the symbol's row of any
    // other sleeve first, so the symbol moves here.
    WENDLE_TRY(c.execute("INSERT OR REPLACE INTO sleeve_symbols (sleeve_id, symbol) VALUES (?1, ?2)",
                         sleeve_id, symbol));
    return listing(c);
  });
}

AppResult<Listing> remove_symbol_from_sleeve(db::ConnectionManager& conn, const std::string& sleeve_id,
                                             const std::string& symbol, std::optional<DataSource> source) {
  return conn.with_write_conn(source, [&](Connection& c) -> AppResult<Listing> {
    // Only the pair of this sleeve and this symbol is removed; the symbol's row in another sleeve
    // is left alone.
    WENDLE_TRY(
        c.execute("DELETE FROM sleeve_symbols WHERE sleeve_id = ?1 AND symbol = ?2", sleeve_id, symbol));
    return listing(c);
  });
}

}  // namespace wendle_finance_lib::commands::sleeves
