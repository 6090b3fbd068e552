// A thin RAII layer over the SQLite C API: connections, prepared statements
// with positional binds, typed column reads, single-row queries, batch
// execution and transaction guards (deferred for readers; for writers one
// scoped type that takes the write lock first and nests as a savepoint).
//
// Thread contract: connections are opened without SQLite's own mutex, so a
// Connection and its Statements must be used by one thread at a time. The
// application serialises every use through ConnectionManager's locks.
//
// Every failure is a DbError (error/db_error.h): SQLite's result codes and
// its text, or a failure of this layer's own.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/change_tracker.h"
#include "error/db_error.h"
#include "util/result.h"

namespace portfolio_core::db {

using error::DbError;
using error::DbResult;

class Statement;

// One row of a statement that has just stepped onto a row. Valid only until the
// statement steps again. get<T>(i) reads column i (0-based):
//   int64_t / int / bool  INTEGER only
//   double                REAL or INTEGER
//   std::string           TEXT only
//   std::optional<X>      NULL gives nullopt, otherwise the rule of X
// Anything else fails with the invalid-column-type error naming the value's
// type, the column index and the column name.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  template <typename T>
  DbResult<T> get(int index) const;

  bool is_null(int index) const;
  int column_count() const;

 private:
  sqlite3_stmt* stmt_;
};

// A value bound to a positional parameter. Optional values bind NULL when empty.
using Null = std::nullopt_t;

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Positional binds; index is 1-based as in SQL (?1, ?2, ...).
  DbResult<void> bind(int index, std::nullopt_t);
  DbResult<void> bind(int index, std::nullptr_t) { return bind(index, std::nullopt); }
  DbResult<void> bind(int index, int64_t value);
  DbResult<void> bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  DbResult<void> bind(int index, bool value) { return bind(index, static_cast<int64_t>(value ? 1 : 0)); }
  DbResult<void> bind(int index, double value);
  DbResult<void> bind(int index, std::string_view value);
  DbResult<void> bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  DbResult<void> bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  template <typename T>
  DbResult<void> bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, std::nullopt);
    return bind(index, *value);
  }

  // Binds all arguments to ?1..?N in order.
  template <typename... A>
  DbResult<void> bind_all(const A&... args) {
    int index = 0;
    DbResult<void> result;
    ((result.ok() ? (void)(result = bind(++index, args)) : (void)0), ...);
    return result;
  }

  // Steps once: true when a row is available (read it with row()), false when done.
  DbResult<bool> step();
  // Steps until done; for statements that return no rows.
  DbResult<void> run();
  Row row() const { return Row(stmt_); }
  DbResult<void> reset();
  int column_count() const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;  // owned; finalized by the destructor
};

class Connection {
 public:
  // Opens with sqlite3_open_v2 and the given flags, then switches on extended
  // result codes and waits up to 5000 ms for a lock, as SQLite's busy
  // timeout does (telling the attachments first, before_lock_wait). A path with an embedded NUL byte
  // is refused without calling SQLite.
  static DbResult<Connection> open(const std::string& path, int flags);

  Connection() = default;
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  void close();

  // Runs a script of statements in order; the first failure stops it and the
  // statements before it stay applied (sqlite3_exec semantics).
  DbResult<void> execute_batch(std::string_view sql);
  DbResult<Statement> prepare(std::string_view sql);

  // Prepares, binds ?1..?N and steps to completion; returns changes().
  template <typename... A>
  DbResult<int> execute(std::string_view sql, const A&... args) {
    WENDLE_TRY_ASSIGN(Statement stmt, prepare(sql));
    WENDLE_TRY(stmt.bind_all(args...));
    WENDLE_TRY(stmt.run());
    return changes();
  }

  // Single-row query: maps the first row with `map` (Row -> DbResult<T>);
  // no row fails with DbError::no_rows().
  template <typename F, typename... A>
  auto query_row(std::string_view sql, F&& map, const A&... args) -> std::invoke_result_t<F, const Row&> {
    WENDLE_TRY_ASSIGN(Statement stmt, prepare(sql));
    WENDLE_TRY(stmt.bind_all(args...));
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) return fail(DbError::no_rows());
    return map(stmt.row());
  }

  // Like query_row, but no row gives nullopt.
  template <typename F, typename... A>
  auto query_optional(std::string_view sql, F&& map, const A&... args)
      -> DbResult<std::optional<typename std::invoke_result_t<F, const Row&>::value_type>> {
    using T = typename std::invoke_result_t<F, const Row&>::value_type;
    WENDLE_TRY_ASSIGN(Statement stmt, prepare(sql));
    WENDLE_TRY(stmt.bind_all(args...));
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) return std::optional<T>();
    WENDLE_TRY_ASSIGN(T value, map(stmt.row()));
    // Spelled out: for a T that is itself optional, deduction would collapse
    // the two levels into one.
    return std::optional<T>(std::in_place, std::move(value));
  }

  // Maps every row; the first failing row ends the call with its error.
  template <typename F, typename... A>
  auto query_all(std::string_view sql, F&& map, const A&... args)
      -> DbResult<std::vector<typename std::invoke_result_t<F, const Row&>::value_type>> {
    using T = typename std::invoke_result_t<F, const Row&>::value_type;
    WENDLE_TRY_ASSIGN(Statement stmt, prepare(sql));
    WENDLE_TRY(stmt.bind_all(args...));
    std::vector<T> rows;
    for (;;) {
      WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
      if (!has_row) break;
      WENDLE_TRY_ASSIGN(T value, map(stmt.row()));
      rows.push_back(std::move(value));
    }
    return rows;
  }

  int64_t last_insert_rowid() const;
  int changes() const;
  // True while an explicit transaction is open on this connection.
  bool in_transaction() const;
  // True while one is open that has written nothing yet: a rollback would
  // undo nothing read so far.
  bool in_read_transaction() const;

  // Replaces this database's whole content with `source`'s through SQLite's
  // online backup API (pages are written through this connection, so its
  // cache stays coherent). Counts as a change of every table.
  DbResult<void> copy_from(Connection& source);

  // The state of `tables` now, to compare with a later mark through
  // unchanged_between (change_tracker.h). Fails on a closed connection.
  DbResult<ChangeMark> change_mark(std::initializer_list<std::string_view> tables);
  DbResult<ChangeMark> change_mark(const std::vector<std::string>& tables);
  // The state of every table now, to narrow later (ChangeMarkOfAll).
  DbResult<ChangeMarkOfAll> change_mark_of_all();
  // The counts as last published (change_tracker.h), for a load on another
  // thread; null on a closed connection.
  std::shared_ptr<const PublishedCounts> published_counts() const;

  // While a ReadRecording lives, the names of the tables and views read by
  // every statement prepared through the connection (the authorizer's
  // SQLITE_READ, sqlite_master included) are added to it, and to every
  // recording opened around it. The authorizer is installed only while one
  // is open. Statements prepared before it opened are not seen.
  class ReadRecording {
   public:
    explicit ReadRecording(Connection& conn);
    ReadRecording(const ReadRecording&) = delete;
    ReadRecording& operator=(const ReadRecording&) = delete;
    ~ReadRecording();
    const std::vector<std::string>& names() const { return names_; }

   private:
    Connection& conn_;
    std::vector<std::string> names_;
  };
  // Adds `names` to every recording open now: a value kept from an earlier
  // load reports what that load read.
  void note_reads(const std::vector<std::string>& names);

  // Of the names a recording gathered, the tables whose changes a mark
  // follows: without views and the schema table (whose changes the schema
  // version shows). Nullopt when one is a table the update hook cannot see
  // change (WITHOUT ROWID, virtual, shadow or another of SQLite's own) or a
  // name the connection does not know: no mark can vouch for it.
  DbResult<std::optional<std::vector<std::string>>> tables_to_watch(const std::vector<std::string>& names);

  // Data that code reading through this connection keeps with it (a copy of
  // what it reads often): one of each type, made on first use, dropped when
  // the connection is closed or replaced. Used under the connection's lock
  // like the connection itself.
  struct Attachment {
    virtual ~Attachment() = default;
    // Called as the connection is about to wait for a lock another
    // connection holds (a write behind a reader, before its first wait): an
    // attachment that holds such a lock itself, on a connection of its own,
    // lets go of it here.
    virtual void before_lock_wait() {}
  };
  template <typename T>
  T& attachment() {
    static_assert(std::is_base_of_v<Attachment, T>);
    const void* key = &kAttachmentKey<T>;
    for (auto& [k, a] : *attachments_)
      if (k == key) return static_cast<T&>(*a);
    attachments_->emplace_back(key, std::make_unique<T>());
    return static_cast<T&>(*attachments_->back().second);
  }

  sqlite3* handle() const { return db_; }

 private:
  explicit Connection(sqlite3* db);
  template <typename T>
  static constexpr char kAttachmentKey = 0;  // its address names the type

  sqlite3* db_ = nullptr;                 // owned; closed by the destructor
  std::unique_ptr<ChangeCounts> counts_;  // the update hook's; set while db_ is open
  // The open recordings, innermost last; the authorizer's, at a fixed address.
  std::unique_ptr<std::vector<std::vector<std::string>*>> recordings_ =
      std::make_unique<std::vector<std::vector<std::string>*>>();
  // At a fixed address too: the busy handler's (Attachment::before_lock_wait).
  using Attachments = std::vector<std::pair<const void*, std::unique_ptr<Attachment>>>;
  std::unique_ptr<Attachments> attachments_ = std::make_unique<Attachments>();
};

// A transaction for reading: BEGIN DEFERRED, no lock is taken until a
// statement needs one. Rolls back on destruction unless committed. A
// transaction that writes is a WriteTransaction (below).
class Transaction {
 public:
  static DbResult<Transaction> begin(Connection& conn);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  DbResult<void> commit();
  DbResult<void> rollback();

 private:
  explicit Transaction(Connection* conn) : conn_(conn) {}
  Connection* conn_;  // null once committed or rolled back
};

// A named savepoint for reading: releases on commit, rolls back to and
// releases otherwise. Works inside or outside an enclosing transaction.
class Savepoint {
 public:
  static DbResult<Savepoint> begin(Connection& conn, std::string name);
  Savepoint(Savepoint&& other) noexcept;
  Savepoint& operator=(Savepoint&&) = delete;
  Savepoint(const Savepoint&) = delete;
  ~Savepoint();

  DbResult<void> commit();

 private:
  Savepoint(Connection* conn, std::string name) : conn_(conn), name_(std::move(name)) {}
  Connection* conn_;  // null once released or rolled back
  std::string name_;
};

// Every transaction that writes, scoped: its writes are kept by commit() and
// undone by rollback() or its destruction.
//
//   WENDLE_TRY_ASSIGN(db::WriteTransaction tx, db::WriteTransaction::begin(conn, "rename_category"));
//   ... the writes ...
//   WENDLE_TRY(tx.commit());
//
// The outermost (begun in autocommit) is BEGIN IMMEDIATE: it takes the
// write lock before anything is read, waiting for another connection's
// write through the busy handler (up to its 5000 ms), so a wait that runs
// out comes before any write. One begun inside a transaction that has
// written is a savepoint `name` of it: its commit releases the savepoint and
// the outer transaction commits or rolls back the whole.
//
// Begun inside a transaction that has not written (BEGIN DEFERRED, with a
// read lock or none yet: sqlite3_txn_state below SQLITE_TXN_WRITE) it is
// refused at once with kNestedInReadingText (SQLITE_MISUSE): that
// transaction's first write could not wait for another connection's lock
// (SQLite answers SQLITE_BUSY at once, since waiting there could deadlock),
// so this is a mistake of the caller's, never a busy file.
class WriteTransaction {
 public:
  static DbResult<WriteTransaction> begin(Connection& conn, std::string name = "write");
  WriteTransaction(WriteTransaction&& other) noexcept;
  WriteTransaction& operator=(WriteTransaction&&) = delete;
  WriteTransaction(const WriteTransaction&) = delete;
  ~WriteTransaction();

  // The outermost commits, waiting at COMMIT for another connection's
  // readers through the busy handler; when that fails the transaction is
  // rolled back. A nested one releases its savepoint.
  DbResult<void> commit();
  DbResult<void> rollback();
  bool nested() const { return nested_; }

 private:
  WriteTransaction(Connection* conn, std::string name, bool nested)
      : conn_(conn), name_(std::move(name)), nested_(nested) {}
  Connection* conn_;  // null once committed or rolled back
  std::string name_;  // the savepoint's, when nested
  bool nested_;
};

inline constexpr const char* kNestedInReadingText =
    "a write transaction was begun inside a transaction that has only read: its write could not wait "
    "for another program's lock";

// Runs `work()`, which gives a Result, in WriteTransaction::begin(conn,
// name): all of its writes are kept when it succeeds, none when it fails.
// For a writer of several statements, so that a wait for the lock that runs
// out comes before any of them.
template <typename F>
auto all_or_nothing(Connection& conn, std::string name, F&& work) -> std::invoke_result_t<F&> {
  WENDLE_TRY_ASSIGN(WriteTransaction tx, WriteTransaction::begin(conn, std::move(name)));
  auto result = work();
  if (!result) return result;  // the transaction rolls back
  WENDLE_TRY(tx.commit());
  return result;
}

// While set, `observer` is given every statement prepared through this layer
// (Connection::prepare and each statement of Connection::execute_batch), on
// any connection and thread, before it runs: its text and its handle (tests
// list the statements a command runs, to check their plans and whether they
// write). Null: none.
using PrepareObserver = void (*)(std::string_view sql, sqlite3_stmt* stmt);
void set_prepare_observer(PrepareObserver observer);

// `name` as an SQL identifier in double quotes, its quotes doubled, for the
// names SQL cannot take as parameters (tables and columns read from a schema).
std::string quoted_identifier(const std::string& name);

}  // namespace portfolio_core::db
