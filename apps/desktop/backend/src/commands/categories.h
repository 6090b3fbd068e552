// Categories: the names the user classifies symbols by. A category lives in
// two places with no key between them: the table `categories` (names the
// user defined, possibly unused) and the free text `symbols.category`.
//
// Arguments are trimmed (Unicode White_Space) and stored as trimmed. A stored
// text matches a trimmed argument when LOWER(TRIM(stored)) = LOWER(argument),
// with SQLite's own TRIM (spaces only) and LOWER (ASCII only); NULL never
// matches.
//
// The five writers work on the portfolio connection (the demo source is
// refused before its lock is taken) and hold its lock for all their
// statements, the reply's category list included. Each write of
// `symbols.category` commits together with the move of the symbols' values
// across the stored snapshot splits (snapshot::reclassifying), a rename's
// replacement of the name in `categories` with them: a rename that fails
// changes nothing. The other statements commit one by one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/connection_manager.h"

namespace wendle_finance_lib::commands::categories {

using portfolio_core::db::DataSource;

// Every stored category name in byte order; NULL names are skipped.
error::AppResult<std::vector<std::string>> list_categories(db::ConnectionManager& conn,
                                                           std::optional<DataSource> source);

error::AppResult<std::vector<std::string>> create_category(db::ConnectionManager& conn,
                                                           const std::string& name,
                                                           std::optional<DataSource> source);

error::AppResult<std::vector<std::string>> delete_category(db::ConnectionManager& conn,
                                                           const std::string& name,
                                                           std::optional<DataSource> source);

// Moves every symbol whose whole category matches the old name to the new
// one, and replaces the old `categories` row (when there is one) by the new.
error::AppResult<std::vector<std::string>> rename_category(db::ConnectionManager& conn,
                                                           const std::string& old_category,
                                                           const std::string& new_category,
                                                           std::optional<DataSource> source);

// Answers "Updated <symbol> category to '<category>'" or, as a success too,
// "Symbol <symbol> not found".
error::AppResult<std::string> update_symbol_category(db::ConnectionManager& conn, const std::string& symbol,
                                                     const std::string& new_category,
                                                     std::optional<DataSource> source);

error::AppResult<std::string> reset_categories(db::ConnectionManager& conn, std::optional<DataSource> source);

}  // namespace wendle_finance_lib::commands::categories
