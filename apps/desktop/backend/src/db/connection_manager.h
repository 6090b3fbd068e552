// ConnectionManager owns the two database connections for the whole run:
// the read-only demo database and the user's portfolio database.
//
// Locks: `demo_mutex_` guards `demo_`, `portfolio_mutex_` guards `portfolio_`.
// Every use of a connection goes through one accessor, which holds exactly one
// of the two locks for the duration of its work; no path takes both, so the
// two cannot deadlock. A write addressed to the demo source is refused with
// Error::DemoReadOnly before any lock is taken.
//
// Other connections: a kept value that loads aside (the sleeve histories'
// copies of holding_history and transactions, db/load_aside.h) opens, for the
// length of its load, a read-only connection of its own to the file of the
// connection it was asked on, on a thread of its own; it takes neither lock,
// and a write on the portfolio connection stops its running piece rather
// than waiting for it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "db/data_source.h"
#include "db/sqlite.h"
#include "error/error.h"
#include "util/mutex.h"

namespace wendle_finance_lib::db {

using error::AppResult;
using error::Error;
using portfolio_core::db::Connection;
using portfolio_core::db::DataSource;

// Opens `path` read-only ("PRAGMA query_only = ON;" then foreign keys on);
// a missing file is an error and nothing is created.
AppResult<Connection> open_read_only(const std::string& path);

class ConnectionManager {
 public:
  // Opens the demo database first (its failure is returned unchanged and the
  // portfolio path is not touched), then the portfolio database through
  // open_connection (failure: Error::Core).
  static AppResult<std::unique_ptr<ConnectionManager>> create(const std::string& demo_path,
                                                              const std::string& portfolio_path);

  ConnectionManager(Connection demo, Connection portfolio)
      : demo_(std::move(demo)), portfolio_(std::move(portfolio)) {}
  ConnectionManager(const ConnectionManager&) = delete;
  ConnectionManager& operator=(const ConnectionManager&) = delete;

  // Reads: the demo connection for Demo, the portfolio connection otherwise.
  template <typename F>
  auto with_read_conn(std::optional<DataSource> source, F&& work) {
    return locked(choose(source), std::forward<F>(work));
  }

  // As with_read_conn; with `for_write` set, Demo is refused.
  template <typename F>
  auto with_conn(std::optional<DataSource> source, bool for_write, F&& work)
      -> std::invoke_result_t<F, Connection&> {
    if (for_write && portfolio_core::db::is_demo(source))
      return portfolio_core::fail(Error::demo_read_only());
    return locked(choose(source), std::forward<F>(work));
  }

  // Writes: always the portfolio connection; Demo is refused before locking.
  template <typename F>
  auto with_write_conn(std::optional<DataSource> source, F&& work) -> std::invoke_result_t<F, Connection&> {
    if (portfolio_core::db::is_demo(source)) return portfolio_core::fail(Error::demo_read_only());
    return locked(Target::Portfolio, std::forward<F>(work));
  }

  // As with_write_conn; the work may open and commit its own transaction.
  template <typename F>
  auto with_write_conn_mut(std::optional<DataSource> source, F&& work)
      -> std::invoke_result_t<F, Connection&> {
    return with_write_conn(source, std::forward<F>(work));
  }

 private:
  enum class Target { Demo, Portfolio };

  static Target choose(std::optional<DataSource> source) {
    return portfolio_core::db::is_demo(source) ? Target::Demo : Target::Portfolio;
  }

  template <typename F>
  auto locked(Target target, F&& work) -> std::invoke_result_t<F, Connection&> {
    if (target == Target::Demo) {
      portfolio_core::util::MutexLock guard(demo_mutex_);
      return work(demo_);
    }
    portfolio_core::util::MutexLock guard(portfolio_mutex_);
    return work(portfolio_);
  }

  portfolio_core::util::Mutex demo_mutex_;
  Connection demo_ WENDLE_GUARDED_BY(demo_mutex_);
  portfolio_core::util::Mutex portfolio_mutex_;
  Connection portfolio_ WENDLE_GUARDED_BY(portfolio_mutex_);
};

}  // namespace wendle_finance_lib::db
