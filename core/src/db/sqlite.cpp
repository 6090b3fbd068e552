#include "db/sqlite.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "db/lock_waits.h"

namespace portfolio_core::db {
namespace {

// Atomic because set_prepare_observer may store it on one thread while other threads prepare
// statements. The relaxed load only has to see some stored pointer; no other data travels with it.
std::atomic<PrepareObserver> prepare_observer{nullptr};

void tell_observer(std::string_view sql, sqlite3_stmt* stmt) {
  if (auto* observer = prepare_observer.load(std::memory_order_relaxed)) observer(sql, stmt);
}

// SQLITE_OK is success. Any other code becomes a DbError built from the handle, so it carries that
// handle's error text.
DbResult<void> check(sqlite3* db, int rc) {
  if (rc == SQLITE_OK) return {};
  return fail(DbError::from_handle(db, rc));
}

}  // namespace

// ---- Row -------------------------------------------------------------------

bool Row::is_null(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }
int Row::column_count() const { return sqlite3_column_count(stmt_); }

namespace {

// A column whose name comes back null is reported with an empty name, so the error never builds a
// string from a null pointer.
DbError mismatch(sqlite3_stmt* stmt, int index) {
  const char* name = sqlite3_column_name(stmt, index);
  return DbError::invalid_column_type(index, name ? name : "", sqlite3_column_type(stmt, index));
}

// The primary template is left undefined, so Row::get compiles only for the types specialised
// below.
template <typename T>
struct ColumnReader;

template <>
struct ColumnReader<int64_t> {
  static DbResult<int64_t> read(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) != SQLITE_INTEGER) return fail(mismatch(s, i));
    return static_cast<int64_t>(sqlite3_column_int64(s, i));
  }
};

template <>
struct ColumnReader<int> {
  static DbResult<int> read(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) != SQLITE_INTEGER) return fail(mismatch(s, i));
    sqlite3_int64 v = sqlite3_column_int64(s, i);
    // SQLite hands back every integer as 64 bits. A value outside the 32-bit range fails instead
    // of being truncated: 3000000000 fails, while -5 reads as -5.
    if (v < INT32_MIN || v > INT32_MAX) {
      return fail(
          DbError::layer("Integer " + std::to_string(v) + " out of range at index " + std::to_string(i)));
    }
    return static_cast<int>(v);
  }
};

template <>
struct ColumnReader<bool> {
  static DbResult<bool> read(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) != SQLITE_INTEGER) return fail(mismatch(s, i));
    // Any non-zero INTEGER reads as true, so 2 and -1 both give true. A REAL or TEXT column fails
    // even when its value looks boolean.
    return sqlite3_column_int64(s, i) != 0;
  }
};

template <>
struct ColumnReader<double> {
  static DbResult<double> read(sqlite3_stmt* s, int i) {
    int t = sqlite3_column_type(s, i);
    // INTEGER is accepted as well and converted, so a stored 5 reads as 5.0. TEXT that looks
    // numeric still fails.
    if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) return fail(mismatch(s, i));
    return sqlite3_column_double(s, i);
  }
};

template <>
struct ColumnReader<std::string> {
  static DbResult<std::string> read(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) != SQLITE_TEXT) return fail(mismatch(s, i));
    // The text is fetched before its byte count, the order SQLite needs for the count to describe
    // that text. Building the string from the length rather than a terminator keeps embedded NUL
    // bytes.
    const unsigned char* text = sqlite3_column_text(s, i);
    int size = sqlite3_column_bytes(s, i);
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
  }
};

template <typename T>
struct ColumnReader<std::optional<T>> {
  static DbResult<std::optional<T>> read(sqlite3_stmt* s, int i) {
    // NULL is handled before delegating. An optional<T> therefore accepts NULL plus whatever T
    // accepts, and any other mismatch fails with T's own error.
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::optional<T>();
    WENDLE_TRY_ASSIGN(T value, ColumnReader<T>::read(s, i));
    return std::optional<T>(std::move(value));
  }
};

}  // namespace

template <typename T>
DbResult<T> Row::get(int index) const {
  return ColumnReader<T>::read(stmt_, index);
}

// The template is defined only in this file, so these ten instantiations are the only ones callers
// can link against. A new column type needs a ColumnReader specialisation and lines here for it
// and its optional form.
template DbResult<int64_t> Row::get<int64_t>(int) const;
template DbResult<int> Row::get<int>(int) const;
template DbResult<bool> Row::get<bool>(int) const;
template DbResult<double> Row::get<double>(int) const;
template DbResult<std::string> Row::get<std::string>(int) const;
template DbResult<std::optional<int64_t>> Row::get<std::optional<int64_t>>(int) const;
template DbResult<std::optional<int>> Row::get<std::optional<int>>(int) const;
template DbResult<std::optional<bool>> Row::get<std::optional<bool>>(int) const;
template DbResult<std::optional<double>> Row::get<std::optional<double>>(int) const;
template DbResult<std::optional<std::string>> Row::get<std::optional<std::string>>(int) const;

// ---- Statement -------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The handle being replaced is finalized before the other's is taken over. The source is left
    // holding null, so its destructor finalizes nothing.
    if (stmt_) sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

DbResult<void> Statement::bind(int index, std::nullopt_t) {
  return check(db_, sqlite3_bind_null(stmt_, index));
}
DbResult<void> Statement::bind(int index, int64_t value) {
  return check(db_, sqlite3_bind_int64(stmt_, index, value));
}
DbResult<void> Statement::bind(int index, double value) {
  return check(db_, sqlite3_bind_double(stmt_, index, value));
}
DbResult<void> Statement::bind(int index, std::string_view value) {
  return check(db_,
               sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

DbResult<bool> Statement::step() {
  // Any code other than ROW or DONE becomes an error. That includes SQLITE_BUSY once the busy
  // handler returns 0.
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(DbError::from_handle(db_, rc));
}

// Rows are stepped over and discarded, so a SELECT or a RETURNING statement still runs to its end.
// The first failing step returns its error.
DbResult<void> Statement::run() {
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, step());
    if (!has_row) return {};
  }
}

DbResult<void> Statement::reset() { return check(db_, sqlite3_reset(stmt_)); }
int Statement::column_count() const { return sqlite3_column_count(stmt_); }

// ---- Connection ------------------------------------------------------------

DbResult<Connection> Connection::open(const std::string& path, int flags) {
  // Checked first because c_str() would end the path at the first NUL and open a different file.
  // The message shows only the part before that byte.
  if (path.find('\0') != std::string::npos) {
    return fail(DbError::layer("path contains an interior NUL byte: " + path.substr(0, path.find('\0'))));
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite may return a handle even when opening fails. The error is read from that handle
    // before it is closed, and sqlite3_close accepts a null one.
    DbError e = DbError::from_handle(db, rc);
    sqlite3_close(db);
    return fail(std::move(e));
  }
  // From here on, failures carry SQLite's extended code (a constraint's kind, for example) rather
  // than only the primary code.
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

namespace {

// SQLite's busy timeout of 5000 ms, as it waits (sqliteDefaultBusyCallback);
// before the first wait each attachment is told. A thread's DeclinedLockWaits
// may decline the wait instead (lock_waits.h).
template <typename Attachments>
int wait_for_lock(void* attachments, int count) {
  // count is the number of earlier calls for this lock attempt, so 0 is the first wait. Only then
  // may the thread decline the wait; returning 0 makes SQLite answer SQLITE_BUSY at once. Only
  // then are the attachments told.
  if (count == 0 && decline_lock_wait()) return 0;
  if (count == 0)
    for (auto& [key, attachment] : *static_cast<Attachments*>(attachments)) attachment->before_lock_wait();
  static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  // kTotals[i] is the sum of kDelays before index i: the time already slept when call i begins.
  static constexpr int kTotals[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
  constexpr int kSteps = static_cast<int>(std::size(kDelays));
  constexpr int kTimeoutMs = 5000;
  int delay = kDelays[kSteps - 1];
  // From call 11 on, every wait is the last delay, 100 ms, and the time already slept grows
  // linearly. At call 20 it is 228 + 100 * 9 = 1128 ms.
  int prior = kTotals[kSteps - 1] + delay * (count - (kSteps - 1));
  if (count < kSteps) {
    delay = kDelays[count];
    prior = kTotals[count];
  }
  // The last sleep is cut so the waits end at 5000 ms. Call 58 has slept 4928 ms, so it sleeps 72
  // ms instead of 100. Call 59 computes 5028 ms already slept and returns 0, and SQLite reports
  // SQLITE_BUSY.
  if (prior + delay > kTimeoutMs) {
    delay = kTimeoutMs - prior;
    if (delay <= 0) return 0;
  }
  sqlite3_sleep(delay);
  return 1;
}

// Update hook. It runs for each row inserted, updated or deleted in a rowid table: it calls
// note_row_changed and charges the row to its table in ChangeCounts.
void count_row_change(void* counts, int, const char*, const char* table, sqlite3_int64) {
  note_row_changed();
  static_cast<ChangeCounts*>(counts)->row_changed(table);
}

// The statements of this thread whose run has started and not yet ended. A
// start traced for one of them is that of a trigger it fires (a foreign
// key's action traces the statement's own text).
thread_local std::vector<sqlite3_stmt*> running_statements;

// Called by SQLite as each statement starts (SQLITE_TRACE_STMT, also as each
// trigger it fires starts) and as it ends (SQLITE_TRACE_PROFILE, failed ones
// included). A statement reset before it ran to its end (a RETURNING
// statement read for its first rows) has its changes counted only after that
// end is traced, so it is settled with whatever starts next, or with the
// next mark.
int settle_statement(unsigned event, void* counts, void* p, void*) {
  auto* stmt = static_cast<sqlite3_stmt*>(p);
  auto& running = running_statements;
  // Both events look the statement up. A start for a statement that is already running belongs to
  // one of its triggers and settles nothing.
  const auto found = std::find(running.begin(), running.end(), stmt);
  if (event == SQLITE_TRACE_STMT) {
    if (found != running.end()) return 0;       // a trigger
    if (running.size() >= 64) running.clear();  // ends missed: forget them rather than grow
    running.push_back(stmt);
  } else {
    if (found != running.end()) running.erase(found);
    // A statement still busy when its end is traced has not finished its changes, so it is left
    // for a later settle.
    if (sqlite3_stmt_busy(stmt)) return 0;
  }
  sqlite3* db = sqlite3_db_handle(stmt);
  // total_changes64 covers every change made on the connection so far. The counts are published
  // only when a statement ends outside a write transaction, so a writer's counts become visible
  // once it commits or rolls back.
  static_cast<ChangeCounts*>(counts)->settle(sqlite3_total_changes64(db));
  if (event != SQLITE_TRACE_STMT && sqlite3_txn_state(db, nullptr) != SQLITE_TXN_WRITE)
    static_cast<ChangeCounts*>(counts)->publish();
  return 0;
}

// Keeps each name once, in the order it was first seen. The search is linear in the list.
void add_name(std::vector<std::string>& names, const char* name) {
  for (const std::string& n : names)
    if (n == name) return;
  names.emplace_back(name);
}

// Authorizer callback. It runs as statements are prepared, and each SQLITE_READ adds its table or
// view name to every open recording, outer ones included. It always returns SQLITE_OK, so
// recording never denies a statement.
int record_read(void* recordings, int action, const char* table, const char*, const char*, const char*) {
  if (action == SQLITE_READ && table)
    for (std::vector<std::string>* names : *static_cast<std::vector<std::vector<std::string>*>*>(recordings))
      add_name(*names, table);
  return SQLITE_OK;
}

// The main and the temp schema table, under both of their names.
bool is_schema_table(std::string_view name) {
  return name == "sqlite_master" || name == "sqlite_schema" || name == "sqlite_temp_master" ||
         name == "sqlite_temp_schema";
}

DbResult<int64_t> pragma_number(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return fail(DbError::from_handle(db, rc));
  Statement owned(db, stmt);
  WENDLE_TRY_ASSIGN(bool has_row, owned.step());
  if (!has_row) return fail(DbError::no_rows());
  return static_cast<int64_t>(sqlite3_column_int64(stmt, 0));
}

// "PRAGMA <schema>.<pragma>" with the schema's name quoted.
DbResult<int64_t> schema_pragma_number(sqlite3* db, const std::string& schema, const char* pragma) {
  const std::string sql = "PRAGMA " + quoted_identifier(schema) + "." + pragma;
  return pragma_number(db, sql.c_str());
}

DbResult<std::vector<SchemaVersions>> schema_versions(sqlite3* db) {
  std::vector<SchemaVersions> schemas;
  {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA database_list", -1, &stmt, nullptr);  // seq, name, file
    if (rc != SQLITE_OK) return fail(DbError::from_handle(db, rc));
    Statement owned(db, stmt);
    for (;;) {
      WENDLE_TRY_ASSIGN(bool has_row, owned.step());
      if (!has_row) break;
      SchemaVersions s;
      // A NULL column leaves the field default-constructed rather than building a string from a
      // null pointer.
      if (const auto* name = sqlite3_column_text(stmt, 1)) s.name = reinterpret_cast<const char*>(name);
      if (const auto* file = sqlite3_column_text(stmt, 2)) s.file = reinterpret_cast<const char*>(file);
      schemas.push_back(std::move(s));
    }
  }
  // Runs only after the listing statement has been finalized by its scope. data_version changes
  // when another connection commits to that schema; schema_version changes when the schema itself
  // is altered.
  for (SchemaVersions& s : schemas) {
    WENDLE_TRY_ASSIGN(s.data_version, schema_pragma_number(db, s.name, "data_version"));
    WENDLE_TRY_ASSIGN(s.schema_version, schema_pragma_number(db, s.name, "schema_version"));
  }
  return schemas;
}

}  // namespace

// The three callbacks get pointers to heap-held members rather than to this, so a move of the
// Connection leaves them valid.
Connection::Connection(sqlite3* db) : db_(db), counts_(std::make_unique<ChangeCounts>()) {
  sqlite3_busy_handler(db_, wait_for_lock<Attachments>, attachments_.get());
  sqlite3_update_hook(db_, count_row_change, counts_.get());
  sqlite3_trace_v2(db_, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, settle_statement, counts_.get());
}

// The source keeps fresh, empty recording and attachment lists, so its close() and any later
// ReadRecording still find valid objects. counts_ is taken, leaving the source's null.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      counts_(std::move(other.counts_)),
      recordings_(
          std::exchange(other.recordings_, std::make_unique<std::vector<std::vector<std::string>*>>())),
      attachments_(std::exchange(other.attachments_, std::make_unique<Attachments>())) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // Closing first unhooks the old handle and drops its attachments. The lists are then swapped,
    // so the source keeps valid lists of its own.
    close();
    db_ = std::exchange(other.db_, nullptr);
    counts_ = std::move(other.counts_);
    recordings_.swap(other.recordings_);
    attachments_.swap(other.attachments_);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  // Attachments are cleared even when db_ is already null.
  attachments_->clear();
  if (db_) {
    // Callbacks come off before sqlite3_close_v2, which may delay the real close while statements
    // are still unfinalized. Left installed, they would still point at counts_, which is freed
    // just below.
    sqlite3_busy_handler(db_, nullptr, nullptr);
    sqlite3_update_hook(db_, nullptr, nullptr);
    sqlite3_trace_v2(db_, 0, nullptr, nullptr);
    sqlite3_set_authorizer(db_, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  counts_.reset();
}

// Prepares one statement at a time; tail marks where the next begins. Each statement is given to
// the observer with only its own text and runs to its end before the next is prepared, so a later
// statement sees what an earlier one created.
DbResult<void> Connection::execute_batch(std::string_view sql) {
  const char* at = sql.data();
  const char* const end = at + sql.size();
  while (at < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, at, static_cast<int>(end - at), &stmt, &tail);
    if (rc != SQLITE_OK) return fail(DbError::from_handle(db_, rc));
    const std::string_view text(at, static_cast<size_t>(tail - at));
    at = tail;
    if (!stmt) continue;  // white space or a comment
    Statement owned(db_, stmt);
    tell_observer(text, stmt);
    WENDLE_TRY(owned.run());
  }
  return {};
}

DbResult<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return fail(DbError::from_handle(db_, rc));
  // Text that is only white space or a comment prepares without error into a null handle. It is
  // refused here, since a Statement must own a real handle.
  if (!stmt) return fail(DbError::layer("statement is empty"));
  tell_observer(sql, stmt);
  return Statement(db_, stmt);
}

int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int Connection::changes() const { return sqlite3_changes(db_); }
// Autocommit is off while a BEGIN, or a SAVEPOINT opened outside a transaction, is active.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }
bool Connection::in_read_transaction() const {
  // A transaction holding no lock yet, or only a read lock, counts as reading.
  return in_transaction() && sqlite3_txn_state(db_, nullptr) != SQLITE_TXN_WRITE;
}

DbResult<void> Connection::copy_from(Connection& source) {
  // Even a failed copy may have written pages.
  if (counts_) counts_->content_replaced();
  sqlite3_backup* backup = sqlite3_backup_init(db_, "main", source.db_, "main");
  // A failed init leaves its error on the destination handle, which is why db_'s own code is read.
  if (!backup) return fail(DbError::from_handle(db_, sqlite3_errcode(db_)));
  // -1 copies every page in one step. The backup is finished even after a failed step so it is
  // released, and the step's error takes precedence over the finish's.
  int rc = sqlite3_backup_step(backup, -1);
  int finish = sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) return fail(DbError::from_handle(db_, rc));
  return check(db_, finish);
}

DbResult<ChangeMarkOfAll> Connection::change_mark_of_all() {
  if (!db_ || !counts_) return fail(DbError::layer("the connection is closed"));
  // Settled first: a change this connection made without the hook seeing it
  // is on the record before the mark is.
  counts_->settle(sqlite3_total_changes64(db_));
  if (sqlite3_txn_state(db_, nullptr) != SQLITE_TXN_WRITE) counts_->publish();
  ChangeMarkOfAll all;
  all.mark.generation = counts_->generation();
  WENDLE_TRY_ASSIGN(all.mark.schemas, schema_versions(db_));
  // The pragmas are statements too, and settle again as they start and end.
  all.mark.unreported = counts_->unreported();
  all.tables = counts_->tables();
  return all;
}

std::shared_ptr<const PublishedCounts> Connection::published_counts() const {
  return counts_ ? counts_->published() : nullptr;
}

// Takes a full mark and narrows it, so a narrowed mark goes through the same settling and
// publishing as change_mark_of_all.
DbResult<ChangeMark> Connection::change_mark(const std::vector<std::string>& tables) {
  WENDLE_TRY_ASSIGN(ChangeMarkOfAll all, change_mark_of_all());
  return all.narrowed_to(tables);
}

DbResult<ChangeMark> Connection::change_mark(std::initializer_list<std::string_view> tables) {
  return change_mark(std::vector<std::string>(tables.begin(), tables.end()));
}

Connection::ReadRecording::ReadRecording(Connection& conn) : conn_(conn) {
  // Only the first recording opened installs the authorizer, and only on an open handle. Nested
  // recordings just join the list it already walks.
  if (conn_.recordings_->empty() && conn_.db_)
    sqlite3_set_authorizer(conn_.db_, record_read, conn_.recordings_.get());
  conn_.recordings_->push_back(&names_);
}

Connection::ReadRecording::~ReadRecording() {
  auto& open = *conn_.recordings_;
  // Erases this recording's own entry wherever it sits. When none remain the authorizer comes off,
  // so statements prepared later cost no callback.
  open.erase(std::find(open.begin(), open.end(), &names_));
  if (open.empty() && conn_.db_) sqlite3_set_authorizer(conn_.db_, nullptr, nullptr);
}

void Connection::note_reads(const std::vector<std::string>& names) {
  for (std::vector<std::string>* open : *recordings_)
    for (const std::string& name : names) add_name(*open, name.c_str());
}

DbResult<std::optional<std::vector<std::string>>> Connection::tables_to_watch(
    const std::vector<std::string>& names) {
  using Result = std::optional<std::vector<std::string>>;
  struct Known {
    std::string name, type;
    bool without_rowid = false;
  };
  WENDLE_TRY_ASSIGN(std::vector<Known> known, query_all("SELECT name, type, wr FROM pragma_table_list",
                                                        [](const Row& r) -> DbResult<Known> {
                                                          Known k;
                                                          WENDLE_TRY_ASSIGN(k.name, r.get<std::string>(0));
                                                          WENDLE_TRY_ASSIGN(k.type, r.get<std::string>(1));
                                                          WENDLE_TRY_ASSIGN(k.without_rowid, r.get<bool>(2));
                                                          return k;
                                                        }));
  std::vector<std::string> watched;
  for (const std::string& name : names) {
    if (is_schema_table(name)) continue;
    bool view = false, seen = false;
    for (const Known& k : known) {
      if (k.name != name) continue;
      if (k.type == "view") {
        view = true;
      } else if (k.type != "table" || k.without_rowid || name.rfind("sqlite_", 0) == 0) {
        return Result();
      } else {
        seen = true;
      }
    }
    // A name matched only by views is skipped; one that matches nothing gives nullopt. For names
    // sleeves, portfolio_summary and sqlite_master, with sleeves a rowid table and
    // portfolio_summary a view, the result is just sleeves.
    if (view && !seen) continue;
    if (!seen) return Result();
    watched.push_back(name);
  }
  return Result(std::move(watched));
}

// ---- Transaction -----------------------------------------------------------

DbResult<Transaction> Transaction::begin(Connection& conn) {
  WENDLE_TRY(conn.execute_batch("BEGIN DEFERRED"));
  return Transaction(&conn);
}

Transaction::Transaction(Transaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}

Transaction::~Transaction() {
  // A rollback failure during destruction is dropped.
  if (conn_) (void)rollback();
}

DbResult<void> Transaction::commit() {
  Connection* conn = std::exchange(conn_, nullptr);
  if (!conn) return {};
  auto result = conn->execute_batch("COMMIT");
  // A COMMIT that fails with the transaction still open, on SQLITE_BUSY for example, is rolled
  // back so that no transaction is left without a guard. The caller still receives the COMMIT
  // error.
  if (!result && conn->in_transaction()) (void)conn->execute_batch("ROLLBACK");
  return result;
}

DbResult<void> Transaction::rollback() {
  Connection* conn = std::exchange(conn_, nullptr);
  // Nothing is run when SQLite has already ended the transaction itself.
  if (!conn || !conn->in_transaction()) return {};
  return conn->execute_batch("ROLLBACK");
}

// ---- Savepoint -------------------------------------------------------------

namespace {

std::string savepoint_sql(const char* verb, const std::string& name) {
  // The name is quoted, so a name with spaces or quotes still forms a valid statement.
  return std::string(verb) + " " + quoted_identifier(name);
}

}  // namespace

DbResult<Savepoint> Savepoint::begin(Connection& conn, std::string name) {
  WENDLE_TRY(conn.execute_batch(savepoint_sql("SAVEPOINT", name)));
  return Savepoint(&conn, std::move(name));
}

Savepoint::Savepoint(Savepoint&& other) noexcept
    : conn_(std::exchange(other.conn_, nullptr)), name_(std::move(other.name_)) {}

Savepoint::~Savepoint() {
  Connection* conn = std::exchange(conn_, nullptr);
  if (!conn || !conn->in_transaction()) return;
  (void)conn->execute_batch(savepoint_sql("ROLLBACK TO", name_) + "; " + savepoint_sql("RELEASE", name_));
}

DbResult<void> Savepoint::commit() {
  if (!conn_) return {};
  WENDLE_TRY(conn_->execute_batch(savepoint_sql("RELEASE", name_)));
  // Cleared only after RELEASE succeeds, so after a failure the destructor still rolls back to the
  // savepoint.
  conn_ = nullptr;
  return {};
}

// ---- WriteTransaction ------------------------------------------------------

DbResult<WriteTransaction> WriteTransaction::begin(Connection& conn, std::string name) {
  // In autocommit the guard begins its own transaction. Otherwise it nests as a savepoint, and
  // only inside a transaction that already holds the write lock.
  if (!conn.in_transaction()) {
    WENDLE_TRY(conn.execute_batch("BEGIN IMMEDIATE"));
    return WriteTransaction(&conn, std::move(name), false);
  }
  if (sqlite3_txn_state(conn.handle(), nullptr) != SQLITE_TXN_WRITE)
    return fail(DbError{SQLITE_MISUSE, SQLITE_MISUSE, kNestedInReadingText});
  WENDLE_TRY(conn.execute_batch(savepoint_sql("SAVEPOINT", name)));
  return WriteTransaction(&conn, std::move(name), true);
}

WriteTransaction::WriteTransaction(WriteTransaction&& other) noexcept
    : conn_(std::exchange(other.conn_, nullptr)), name_(std::move(other.name_)), nested_(other.nested_) {}

WriteTransaction::~WriteTransaction() {
  if (conn_) (void)rollback();
}

DbResult<void> WriteTransaction::commit() {
  Connection* conn = std::exchange(conn_, nullptr);
  if (!conn) return {};
  auto result = conn->execute_batch(nested_ ? savepoint_sql("RELEASE", name_) : std::string("COMMIT"));
  // A commit that failed is undone; a savepoint that could not be released
  // is rolled back to, as a failed writer's would be.
  if (!result && conn->in_transaction()) {
    // conn_ is restored so rollback can find the connection. For a nested guard that rolls back
    // only to its savepoint.
    conn_ = conn;
    (void)rollback();
  }
  return result;
}

DbResult<void> WriteTransaction::rollback() {
  Connection* conn = std::exchange(conn_, nullptr);
  // SQLite may have rolled the whole transaction back itself (a full disk):
  // then there is nothing left to undo.
  if (!conn || !conn->in_transaction()) return {};
  if (!nested_) return conn->execute_batch("ROLLBACK");
  // As in Savepoint's destructor: roll back to the savepoint, then release it.
  return conn->execute_batch(savepoint_sql("ROLLBACK TO", name_) + "; " + savepoint_sql("RELEASE", name_));
}

std::string quoted_identifier(const std::string& name) {
  std::string q = "\"";
  // Each double quote is doubled, so a name my"tab becomes "my""tab".
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// From then on the observer is called on whichever thread prepares a statement, possibly on
// several threads at once.
void set_prepare_observer(PrepareObserver observer) { prepare_observer.store(observer); }

}  // namespace portfolio_core::db
