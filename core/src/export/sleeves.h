// The sleeve listing: every sleeve (the user's named group of symbols) with
// its totals and its symbols, in the order of the view sleeve_summary
// (display order, then value largest first, then name). Every command that
// changes sleeves answers with this whole list.
//
// Only reads, on a connection the caller lends it and holds the lock of; the
// symbol sums it reads are kept with the connection (export/listed_sums.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "error/core_error.h"
#include "util/json_writer.h"

namespace portfolio_core::exports::sleeves {

struct Sleeve {
  std::string sleeve_id;  // lower-case hyphenated UUID
  std::string name;
  std::optional<std::string> role;
  std::optional<std::string> notes_markdown;
  int64_t display_order = 0;
  int64_t symbol_count = 0;
  double total_value = 0.0;
  double total_cost_basis = 0.0;
  double percent_of_portfolio = 0.0;
  std::vector<std::string> symbols;  // byte order
  std::string created_at;            // "" when NULL
  std::string updated_at;            // "" when NULL
};

// The list as JSON text; keys: sleeveId, name, role, notesMarkdown,
// displayOrder, symbolCount, totalValue, totalCostBasis, percentOfPortfolio,
// symbols, createdAt, updatedAt.
util::JsonText to_json_text(const std::vector<Sleeve>& sleeves);

// NULL counts and amounts read as 0, NULL timestamps as "". The first failure
// ends the call (no partial list).
error::CoreResult<std::vector<Sleeve>> load_all(db::Connection& conn);

}  // namespace portfolio_core::exports::sleeves
