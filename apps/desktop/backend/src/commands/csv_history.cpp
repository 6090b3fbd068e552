// import_transaction_csvs: account-history exports into `transactions` and
// `cash_flows`.
//
// A flow read posted whose identifier is stored as an imported "processing"
// row turns that row posted (and counted in performance); it is still
// reported as a repeat. A flow whose identifier is not stored is also known
// by the identifier of its row with an empty description, under which
// earlier versions stored the 2023 per-account layout (EarlierForms).
//
// A row kept from being stored by a cell that does not read fails the
// import in the trade reader, before anything is written (history_file.h);
// a failure of the second read is answered too.
//
// Trades go in with foreign-key enforcement off, then it is switched on
// again on every path (a guard does it, also when an insert fails). The
// pragma is a no-op inside a transaction, so it is switched outside the two
// write transactions: one for all trades, one for all flows. A failing
// insert keeps the rows before it (their transaction is committed) and
// answers its error, so a repeated import stores exactly what is missing.
#include <algorithm>
#include <future>
#include <map>
#include <optional>
#include <set>

#include "commands/csv.h"
#include "csv_import/activity_parser.h"
#include "csv_import/transaction_parser.h"
#include "util/clock.h"

namespace wendle_finance_lib::commands::csv {
namespace {

using error::AppResult;
using error::Error;
using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Statement;
using portfolio_core::db::WriteTransaction;
namespace tp = portfolio_core::csv_import::transaction_parser;
namespace ap = portfolio_core::csv_import::activity_parser;

constexpr const char* kInsertTrade =
    "INSERT OR IGNORE INTO transactions (order_date, settlement_date, symbol, description, quantity, price, "
    "action_type, transaction_type, amount, commission, fees, account_id, cash_balance_after) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";
constexpr const char* kInsertFlow =
    "INSERT OR IGNORE INTO cash_flows (effective_date, amount, flow_type, status, included_in_performance, "
    "description, account_id, source, source_fingerprint) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'imported', "
    "?8)";
// A flow stored while the brokerage was still processing it, read again
// posted under the same identifier: it now counts. Its date and identifier
// stay; posted and manual rows are never touched.
constexpr const char* kPostFlow =
    "UPDATE cash_flows SET status = 'posted', included_in_performance = 1 "
    "WHERE source_fingerprint = ?1 AND status = 'processing' AND source = 'imported'";
constexpr const char* kPostRow =
    "UPDATE cash_flows SET status = 'posted', included_in_performance = 1 "
    "WHERE id = ?1 AND status = 'processing' AND source = 'imported'";
constexpr const char* kIsStored = "SELECT 1 FROM cash_flows WHERE source_fingerprint = ?1";
constexpr const char* kLastRow = "SELECT COALESCE(MAX(id), 0) FROM cash_flows";
// An imported row of an earlier import, by identifier.
constexpr const char* kEarlierImported =
    "SELECT id FROM cash_flows WHERE source_fingerprint = ?1 AND source = 'imported' AND id <= ?2";

// Switches foreign keys back on when it goes out of scope, unless on() did.
class ForeignKeysOff {
 public:
  explicit ForeignKeysOff(Connection& conn) : conn_(&conn) {}
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;
  ~ForeignKeysOff() {
    if (conn_) (void)conn_->execute_batch("PRAGMA foreign_keys = ON");
  }
  DbResult<void> on() {
    Connection* conn = std::exchange(conn_, nullptr);
    return conn->execute_batch("PRAGMA foreign_keys = ON");
  }

 private:
  Connection* conn_;
};

// Runs one prepared insert; true when it stored a row.
DbResult<bool> insert(Connection& conn, Statement& stmt) {
  auto ran = stmt.run();
  (void)stmt.reset();
  if (!ran) return portfolio_core::fail(std::move(ran).error());
  return conn.changes() > 0;
}

// Ends a write transaction: a clean run commits; after a failed insert the
// rows before it are committed too (when the engine has not already rolled
// the transaction back), and the insert's error is answered.
AppResult<void> finish(Connection& conn, WriteTransaction& tx, DbResult<void> work) {
  if (!work) {
    if (conn.in_transaction()) (void)tx.commit();
    return portfolio_core::fail(std::move(work).error());
  }
  WENDLE_TRY(tx.commit());
  return {};
}

AppResult<void> insert_trades(
    Connection& conn, const std::vector<std::pair<std::string, std::vector<tp::ParsedTransaction>>>& pairs,
    ImportTransactionSummary& summary, std::set<std::string>& symbols) {
  WENDLE_TRY_ASSIGN(WriteTransaction tx, WriteTransaction::begin(conn, "insert_trades"));
  auto work = [&]() -> DbResult<void> {
    WENDLE_TRY_ASSIGN(Statement stmt, conn.prepare(kInsertTrade));
    for (const auto& [account_id, trades] : pairs) {
      summary.accounts_processed.push_back(account_id);
      for (const auto& t : trades) {
        symbols.insert(t.symbol);
        WENDLE_TRY(stmt.bind_all(t.order_date, t.settlement_date, t.symbol, t.description, t.quantity,
                                 t.price, t.action_type, t.transaction_type, t.amount, t.commission, t.fees,
                                 t.account_id, 0.0));
        WENDLE_TRY_ASSIGN(bool stored, insert(conn, stmt));
        ++(stored ? summary.total_transactions_imported : summary.duplicates_skipped);
      }
    }
    return {};
  };
  return finish(conn, tx, work());
}

// Earlier versions read no description in the 2023 per-account layout and
// stored its flows under the identifier of an empty Description. A flow
// whose own identifier is not stored is known again by that form, among the
// rows of earlier imports only: two flows of one import that differ only in
// their description stay two rows. Each earlier row stands for one flow
// (one identifier) of the import.
class EarlierForms {
 public:
  static DbResult<EarlierForms> prepare(Connection& conn) {
    WENDLE_TRY_ASSIGN(int64_t last_row, conn.query_row(kLastRow, [](const portfolio_core::db::Row& r) {
      return r.get<int64_t>(0);
    }));
    WENDLE_TRY_ASSIGN(Statement is_stored, conn.prepare(kIsStored));
    WENDLE_TRY_ASSIGN(Statement earlier, conn.prepare(kEarlierImported));
    return EarlierForms(last_row, std::move(is_stored), std::move(earlier));
  }

  // The earlier row that `flow` repeats in its description-less form, if any.
  DbResult<std::optional<int64_t>> repeated_row(const ap::ParsedCashFlow& flow) {
    if (flow.id_without_description == flow.id) return std::optional<int64_t>();
    WENDLE_TRY(is_stored_.bind_all(flow.id));
    auto stored = is_stored_.step();
    (void)is_stored_.reset();
    if (!stored) return portfolio_core::fail(std::move(stored).error());
    if (*stored) return std::optional<int64_t>();
    WENDLE_TRY(earlier_.bind_all(flow.id_without_description, last_row_));
    auto found = earlier_.step();
    std::optional<int64_t> row;
    if (found && *found) {
      auto id = earlier_.row().get<int64_t>(0);
      if (!id) {
        (void)earlier_.reset();
        return portfolio_core::fail(std::move(id).error());
      }
      row = *id;
    }
    (void)earlier_.reset();
    if (!found) return portfolio_core::fail(std::move(found).error());
    if (!row) return row;
    const auto [taken, fresh] = matched_.emplace(*row, flow.id);
    if (!fresh && taken->second != flow.id) return std::optional<int64_t>();
    return row;
  }

 private:
  EarlierForms(int64_t last_row, Statement is_stored, Statement earlier)
      : last_row_(last_row), is_stored_(std::move(is_stored)), earlier_(std::move(earlier)) {}

  int64_t last_row_;
  Statement is_stored_;
  Statement earlier_;
  std::map<int64_t, std::string> matched_;  // earlier row -> the identifier it stands for
};

AppResult<void> insert_flows(Connection& conn, const std::vector<ap::ParsedCashFlow>& flows,
                             ImportTransactionSummary& summary) {
  WENDLE_TRY_ASSIGN(WriteTransaction tx, WriteTransaction::begin(conn, "insert_flows"));
  auto work = [&]() -> DbResult<void> {
    WENDLE_TRY_ASSIGN(Statement stmt, conn.prepare(kInsertFlow));
    WENDLE_TRY_ASSIGN(Statement post, conn.prepare(kPostFlow));
    WENDLE_TRY_ASSIGN(Statement post_row, conn.prepare(kPostRow));
    WENDLE_TRY_ASSIGN(EarlierForms earlier, EarlierForms::prepare(conn));
    for (const auto& f : flows) {
      WENDLE_TRY_ASSIGN(const std::optional<int64_t> repeated, earlier.repeated_row(f));
      if (repeated) {
        ++summary.flows_duplicates_skipped;
        if (f.posted) {
          WENDLE_TRY(post_row.bind_all(*repeated));
          WENDLE_TRY(insert(conn, post_row));
        }
        continue;
      }
      const char* flow_type = f.direction == 0 ? "deposit" : "withdrawal";
      WENDLE_TRY(stmt.bind_all(f.date, f.amount, flow_type, f.status, f.posted ? 1 : 0, f.action,
                               f.account_id, f.id));
      WENDLE_TRY_ASSIGN(bool stored, insert(conn, stmt));
      ++(stored ? summary.flows_imported : summary.flows_duplicates_skipped);
      if (!stored && f.posted) {
        // Still a repeat in the reply, whether or not the stored row was processing.
        WENDLE_TRY(post.bind_all(f.id));
        WENDLE_TRY(insert(conn, post));
      }
    }
    return {};
  };
  return finish(conn, tx, work());
}

}  // namespace

void to_json(Json& j, const ImportTransactionSummary& s) {
  j = Json::object();
  j["total_transactions_imported"] = s.total_transactions_imported;
  j["duplicates_skipped"] = s.duplicates_skipped;
  j["accounts_processed"] = s.accounts_processed;
  j["symbols_found"] = s.symbols_found;
  j["import_date"] = s.import_date;
  j["flows_imported"] = s.flows_imported;
  j["flows_duplicates_skipped"] = s.flows_duplicates_skipped;
}

AppResult<ImportTransactionSummary> import_transaction_csvs(db::ConnectionManager& conn_mgr,
                                                            const std::vector<std::string>& csv_paths,
                                                            Source source) {
  if (csv_paths.empty()) return portfolio_core::fail(Error::message("No CSV files selected"));
  // The trade files are read before any lock, and before the demo check, so
  // an unreadable file is reported even for the demo source.
  WENDLE_TRY_ASSIGN(auto pairs, tp::read_transaction_csv_files(csv_paths));
  if (portfolio_core::db::is_demo(source)) return portfolio_core::fail(Error::demo_read_only());

  return conn_mgr.with_write_conn_mut(source, [&](Connection& c) -> AppResult<ImportTransactionSummary> {
    ImportTransactionSummary summary;
    std::set<std::string> symbols;

    // The money-movement reader reads the same files a second time. It only
    // reads files, so it runs beside the trade inserts (the lock is held for
    // both); its outcome is taken once the trades are stored.
    auto flows_read =
        std::async(std::launch::async, [&csv_paths] { return ap::parse_activity_csv_files(csv_paths); });

    WENDLE_TRY(c.execute_batch("PRAGMA foreign_keys = OFF"));
    {
      ForeignKeysOff fk_guard(c);
      WENDLE_TRY(insert_trades(c, pairs, summary, symbols));
      WENDLE_TRY(fk_guard.on());
    }

    // A failure of the second read (a file changed or vanished since the
    // first) is answered, with the trades already stored.
    WENDLE_TRY_ASSIGN(auto flows, flows_read.get());
    WENDLE_TRY(insert_flows(c, flows, summary));

    std::sort(summary.accounts_processed.begin(), summary.accounts_processed.end());
    summary.symbols_found.assign(symbols.begin(), symbols.end());  // std::set keeps byte order
    summary.import_date = portfolio_core::util::local_date_today();
    return summary;
  });
}

}  // namespace wendle_finance_lib::commands::csv
