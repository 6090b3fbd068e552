// Sleeves: named groups of symbols, each symbol in at most one sleeve. Every
// command answers the complete sleeve listing (portfolio_core's load_all),
// read on the same connection while its lock is still held, so the reply
// shows exactly the state after the command's own change.
//
// The six writers work on the portfolio connection; the demo source is
// refused before any check of their own and before the lock is taken. A
// writer of several statements, or of checks and a write, runs them in one
// write transaction (all_or_nothing): when a later one fails, none stays.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/connection_manager.h"
#include "export/sleeves.h"

namespace wendle_finance_lib::commands::sleeves {

using portfolio_core::db::DataSource;
using portfolio_core::exports::sleeves::Sleeve;
// The listing, written as JSON text as to_json writes the sleeves.
using Listing = portfolio_core::util::JsonText;

error::AppResult<Listing> get_sleeves(db::ConnectionManager& conn, std::optional<DataSource> source);

// The name is trimmed; the id, role and notes are stored as sent. Any
// constraint failure (the unique name or a reused id) answers
// "A sleeve named '<name>' already exists.".
error::AppResult<Listing> create_sleeve(db::ConnectionManager& conn, const std::string& sleeve_id,
                                        const std::string& name, const std::optional<std::string>& role,
                                        const std::optional<std::string>& notes_markdown,
                                        std::optional<DataSource> source);

// Applies name, role and notes in that order, each only when given. An empty
// trimmed name changes nothing at all.
error::AppResult<Listing> update_sleeve(db::ConnectionManager& conn, const std::string& sleeve_id,
                                        const std::optional<std::string>& name,
                                        const std::optional<std::string>& role,
                                        const std::optional<std::string>& notes_markdown,
                                        std::optional<DataSource> source);

// The sleeve's members are released by the cascade.
error::AppResult<Listing> delete_sleeve(db::ConnectionManager& conn, const std::string& sleeve_id,
                                        std::optional<DataSource> source);

// Gives each listed id its position (from 0) as display order.
error::AppResult<Listing> reorder_sleeves(db::ConnectionManager& conn,
                                          const std::vector<std::string>& sleeve_ids,
                                          std::optional<DataSource> source);

// Moves `symbol` (as sent) into the sleeve, out of any other sleeve. An
// unknown sleeve answers "No sleeve <id>", a symbol the portfolio does not
// hold as sent "<symbol> is not a symbol of this portfolio (no position or
// trade names it)"; nothing is written then.
error::AppResult<Listing> add_symbol_to_sleeve(db::ConnectionManager& conn, const std::string& sleeve_id,
                                               const std::string& symbol, std::optional<DataSource> source);

error::AppResult<Listing> remove_symbol_from_sleeve(db::ConnectionManager& conn, const std::string& sleeve_id,
                                                    const std::string& symbol,
                                                    std::optional<DataSource> source);

}  // namespace wendle_finance_lib::commands::sleeves
