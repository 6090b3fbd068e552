// init_database: applies the base schema script to the portfolio database
// (not the numbered migration steps). The demo source is refused.
#pragma once

#include <optional>

#include "db/connection_manager.h"

namespace wendle_finance_lib::commands {

error::AppResult<void> init_database(db::ConnectionManager& conn,
                                     std::optional<portfolio_core::db::DataSource> source);

}  // namespace wendle_finance_lib::commands
