/*
 * Writes parsed lookup and yields records into the database through the caller's connection, one
 * statement at a time. enrich_categories overwrites the category on the first symbol variant that
 * matches a `symbols` row. enrich_market_data and enrich_yields first read the stored market_data
 * figures. They collect assignments only for figures that are null and apply them with
 * update_market_data, or insert a new row when the look-up found none. Inserts go through
 * insert_or_refused, so a constraint failure is counted as a refusal rather than an error. Any
 * other database error ends the run and keeps the changes made before it.
 */
#include "enrichment/enricher.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "enrichment/normalizer.h"
#include "util/text.h"

namespace portfolio_core::enrichment::enricher {
namespace {

using db::Connection;
using db::DbError;
using db::Row;

// A stored value counts as present only when it is a number.
std::optional<double> stored_number(const Row& row, int index) {
  auto value = row.get<std::optional<double>>(index);
  if (!value) return std::nullopt;
  return *value;
}

// An assignment to fill: the column's SQL text and the value bound to it.
using Assignment = std::pair<std::string_view, double>;

// Appends the assignment only when nothing is stored and the record offers a value, so a stored
// figure is never overwritten: stored 2.1 with 2.4 offered adds nothing, while stored none with
// 2.4 offered adds ("trailing_yield = ?", 2.4).
void add_if_missing(std::vector<Assignment>& out, std::string_view sql, const std::optional<double>& stored,
                    const std::optional<double>& offered) {
  if (!stored && offered) out.emplace_back(sql, *offered);
}

// Runs "UPDATE market_data SET <assignments>, [price_date = ?,] last_updated =
// CURRENT_TIMESTAMP WHERE symbol = ?" and tells whether it changed a row;
// price_date is set when `price_day` is given. The statement text is built
// only from the fixed column texts above; values are bound.
db::DbResult<bool> update_market_data(Connection& conn, const std::vector<Assignment>& assignments,
                                      const std::string& symbol, const std::string* price_day = nullptr) {
  std::string sql = "UPDATE market_data SET ";
  for (const auto& [column, value] : assignments) {
    sql += column;
    // Each assignment ends in ", " so that last_updated can always follow; an empty list still
    // gives a valid statement that touches only last_updated.
    sql += ", ";
  }
  if (price_day) sql += "price_date = ?, ";
  sql += "last_updated = CURRENT_TIMESTAMP WHERE symbol = ?";
  WENDLE_TRY_ASSIGN(db::Statement stmt, conn.prepare(sql));
  // Positions are bound in the same order the placeholders were written: the assignments in vector
  // order, then price_date, then symbol. With two assignments and a day, the values go to 1 and 2,
  // the day to 3 and the symbol to 4.
  int index = 0;
  for (const auto& [column, value] : assignments) WENDLE_TRY(stmt.bind(++index, value));
  if (price_day) WENDLE_TRY(stmt.bind(++index, *price_day));
  WENDLE_TRY(stmt.bind(++index, symbol));
  WENDLE_TRY(stmt.run());
  // False when no market_data row has this symbol, so the caller counts nothing.
  return conn.changes() > 0;
}

// Outcome of an insert whose constraint failures are discarded.
enum class Insert { Done, Refused };

template <typename... A>
db::DbResult<Insert> insert_or_refused(Connection& conn, std::string_view sql, const A&... args) {
  auto result = conn.execute(sql, args...);
  if (result) return Insert::Done;
  // The low byte of an extended SQLite result code is its primary code, so every constraint kind
  // (foreign key, unique, not null and others) maps to Refused.
  if ((result.error().code & 0xff) == SQLITE_CONSTRAINT) return Insert::Refused;
  // Any other database error is passed on and ends the caller's run.
  return fail(std::move(result).error());
}

}  // namespace

// ordered_json keeps the keys in the order written here.
void to_json(nlohmann::ordered_json& j, const EnrichmentSummary& s) {
  j = nlohmann::ordered_json{
      {"categories_updated", s.categories_updated},   {"market_data_inserted", s.market_data_inserted},
      {"market_data_updated", s.market_data_updated}, {"skipped", s.skipped},
      {"moved_to_in_market", s.moved_to_in_market},   {"moved_to_ballast", s.moved_to_ballast}};
}

error::CoreResult<EnrichmentSummary> enrich_categories(Connection& conn,
                                                       const std::vector<lookup::LookupRecord>& records) {
  EnrichmentSummary summary;
  for (const auto& record : records) {
    // A missing, whitespace-only or literal "nan" category is skipped rather than written.
    const std::string_view category = record.category ? util::trim(*record.category) : std::string_view();
    if (category.empty() || category == "nan") {
      ++summary.skipped;
      continue;
    }
    bool updated = false;
    // Tries the symbol as written first, then its alternative form. It stops at the first variant
    // whose UPDATE matched a row, so "ABCD" and "ABC.D" are never both updated.
    for (const auto& variant : normalizer::get_symbol_variants(record.symbol)) {
      WENDLE_TRY_ASSIGN(const int changed,
                        conn.execute("UPDATE symbols SET category = ?, updated_at = CURRENT_TIMESTAMP "
                                     "WHERE symbol = ?",
                                     category, variant));
      // A matched row counts as updated even when the stored category was already the same.
      if (changed > 0) {
        updated = true;
        break;
      }
    }
    // When no variant matched a `symbols` row, the record counts as skipped.
    if (updated) {
      ++summary.categories_updated;
    } else {
      ++summary.skipped;
    }
  }
  return summary;
}

error::CoreResult<EnrichmentSummary> enrich_market_data(Connection& conn,
                                                        const std::vector<lookup::LookupRecord>& records,
                                                        const std::string& price_day) {
  EnrichmentSummary summary;
  for (const auto& record : records) {
    // A record with none of the four figures is passed over without adding to any count.
    if (!record.current_price && !record.yield_ttm && !record.pe_ttm && !record.number_of_shares) continue;
    // Only the trimmed symbol is used here; variants are not tried, so "ABC.D" and "ABCD" are
    // separate rows.
    const std::string symbol(util::trim(record.symbol));

    struct Stored {
      std::optional<double> trailing_yield, trailing_pe, current_price, number_of_shares;
    };
    // A look-up that fails is taken as "no row".
    auto stored = conn.query_row(
        "SELECT trailing_yield, trailing_pe, current_price, number_of_shares FROM market_data WHERE symbol = "
        "?",
        [](const Row& row) -> db::DbResult<Stored> {
          // Row positions 0 to 3 follow the SELECT's column order, not the order of Stored's
          // fields.
          return Stored{stored_number(row, 0), stored_number(row, 1), stored_number(row, 2),
                        stored_number(row, 3)};
        },
        symbol);

    // A found row takes the update path and continues; otherwise the record is inserted below.
    if (stored) {
      std::vector<Assignment> assignments;
      // A price filled in here is of the caller's day.
      add_if_missing(assignments, "current_price = ?", stored->current_price, record.current_price);
      // Read right after the price check and before anything else is added, so it is true exactly
      // when the price was missing and offered. For example, a stored price of 10 with 11 offered
      // and a null yield with 3 offered gives one assignment, priced false, and price_date left as
      // it is.
      const bool priced = !assignments.empty();
      add_if_missing(assignments, "trailing_yield = ?", stored->trailing_yield, record.yield_ttm);
      add_if_missing(assignments, "trailing_pe = ?", stored->trailing_pe, record.pe_ttm);
      add_if_missing(assignments, "number_of_shares = ?", stored->number_of_shares, record.number_of_shares);
      // Nothing is missing, so no statement is run and nothing is counted.
      if (assignments.empty()) continue;
      WENDLE_TRY_ASSIGN(const bool changed,
                        update_market_data(conn, assignments, symbol, priced ? &price_day : nullptr));
      if (changed) ++summary.market_data_updated;
      continue;
    }

    // Every figure of the record is bound, with absent ones as NULL. ?2 is reused so that
    // price_date gets ?6 only when a price is given: no price gives a NULL price_date.
    WENDLE_TRY_ASSIGN(const Insert inserted,
                      insert_or_refused(conn,
                                        "INSERT INTO market_data (symbol, current_price, trailing_yield, "
                                        "trailing_pe, number_of_shares, price_date) VALUES (?1, ?2, ?3, ?4, "
                                        "?5, CASE WHEN ?2 IS NULL THEN NULL ELSE ?6 END)",
                                        symbol, record.current_price, record.yield_ttm, record.pe_ttm,
                                        record.number_of_shares, price_day));
    // A refused insert adds to no count.
    if (inserted == Insert::Done) ++summary.market_data_inserted;
  }
  return summary;
}

error::CoreResult<EnrichmentSummary> enrich_yields(Connection& conn,
                                                   const std::vector<yields::YieldsRecord>& records) {
  EnrichmentSummary summary;
  for (const auto& record : records) {
    // A record with neither yield counts as skipped without touching the database.
    if (!record.yield_12_month && !record.yield_30_day_sec) {
      ++summary.skipped;
      continue;
    }
    bool done = false;
    for (const auto& variant : normalizer::get_symbol_variants(record.symbol)) {
      struct Stored {
        std::optional<double> trailing_yield, yield_30_day_sec;
      };
      auto stored = conn.query_row(
          "SELECT trailing_yield, yield_30_day_sec FROM market_data WHERE symbol = ?",
          [](const Row& row) -> db::DbResult<Stored> {
            return Stored{stored_number(row, 0), stored_number(row, 1)};
          },
          variant);

      // A found row with nothing to fill, or an update that changed nothing, moves on to the next
      // variant rather than ending the record. An "ABCD" row that is already complete therefore
      // lets "ABC.D" be tried, and inserted if `symbols` accepts it.
      if (stored) {
        std::vector<Assignment> assignments;
        add_if_missing(assignments, "trailing_yield = ?", stored->trailing_yield, record.yield_12_month);
        add_if_missing(assignments, "yield_30_day_sec = ?", stored->yield_30_day_sec,
                       record.yield_30_day_sec);
        if (assignments.empty()) continue;
        // No day is passed, so price_date is left as it is.
        WENDLE_TRY_ASSIGN(const bool changed, update_market_data(conn, assignments, variant));
        if (changed) {
          ++summary.market_data_updated;
          done = true;
          break;
        }
        continue;
      }

      // An insert under a variant that is refused moves on to the next variant.
      WENDLE_TRY_ASSIGN(
          const Insert inserted,
          insert_or_refused(conn,
                            "INSERT INTO market_data (symbol, trailing_yield, yield_30_day_sec) "
                            "VALUES (?, ?, ?)",
                            variant, record.yield_12_month, record.yield_30_day_sec));
      if (inserted == Insert::Done) {
        ++summary.market_data_inserted;
        done = true;
        break;
      }
    }
    // Skipped when no variant led to an update or an insert, including when every found row was
    // already complete.
    if (!done) ++summary.skipped;
  }
  return summary;
}

}  // namespace portfolio_core::enrichment::enricher
