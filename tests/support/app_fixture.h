// AppFixture: a started application for backend tests. It makes temporary
// data, cache and resource directories, ships a demo database there (the
// current schema, plus whatever the `demo` seed writes), puts a migrated
// portfolio.db in place (plus whatever `portfolio_before_start` writes), runs
// the start-up data steps and builds a Dispatcher over the resulting
// ConnectionManager.
//
//   wendle_test::AppFixture app;
//   Json sleeves = app.reply("get_sleeves", {{"source", "Demo"}});
//   std::string err = app.error("create_sleeve", {{"name", "X"}});
//   app.portfolio([](Connection& c) { ... SQL ... });
//
// call() waits for the answer, sync or async. A failing start-up throws
// std::runtime_error carrying the start-up message.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "db/connection_manager.h"
#include "lib/bridge/app_handle.h"
#include "lib/bridge/dispatcher.h"
#include "lib/bridge/json.h"
#include "support/temp_dir.h"

namespace wendle_test {

using wendle_finance_lib::Json;
using wendle_finance_lib::bridge::Answer;
using Seed = std::function<void(portfolio_core::db::Connection&)>;

struct AppFixtureOptions {
  Seed demo;                    // runs on the demo database before it is shipped
  Seed portfolio_before_start;  // runs on a migrated portfolio.db before start-up
  // Start without portfolio.db, as a first start does (slower: the start-up
  // migrations then create every table). By default portfolio.db is a copy of
  // a migrated database, which the start-up migrations leave unchanged.
  bool fresh_portfolio = false;
  std::string chart_base_url = "http://127.0.0.1:9";  // nothing listens there
  // The moment the commands act at (AppHandle::now); the system clock when empty.
  std::function<std::chrono::system_clock::time_point()> now = nullptr;
};

// Options whose chart service answers at `base_url` (a fake's base_url()).
inline AppFixtureOptions charts_at(std::string base_url) {
  AppFixtureOptions o;
  o.chart_base_url = std::move(base_url);
  return o;
}

// Writes a database with the current schema at `path` and runs `seed` on it
// (on a connection of its own, closed afterwards).
void write_database(const std::filesystem::path& path, const Seed& seed = {});

class AppFixture {
 public:
  AppFixture() : AppFixture(AppFixtureOptions{}) {}
  explicit AppFixture(AppFixtureOptions options);
  ~AppFixture();

  // Sends one request and waits for its answer; a reply the command wrote as
  // JSON text comes back parsed, as a tree.
  Answer call(const std::string& name, Json args = Json::object());
  // As call(), with the reply exactly as the command gave it.
  Answer call_unparsed(const std::string& name, Json args = Json::object());
  // The reply of a request that must succeed (a test failure is recorded
  // otherwise, and null returned).
  Json reply(const std::string& name, Json args = Json::object());
  // The error text of a request that must fail (a test failure is recorded
  // otherwise, and "" returned).
  std::string error(const std::string& name, Json args = Json::object());

  // Runs `work(Connection&)` on the portfolio connection under its lock.
  template <typename F>
  auto portfolio(F&& work) {
    return conn().with_read_conn(portfolio_core::db::DataSource::Portfolio, std::forward<F>(work));
  }
  template <typename F>
  auto demo(F&& work) {
    return conn().with_read_conn(portfolio_core::db::DataSource::Demo, std::forward<F>(work));
  }

  wendle_finance_lib::db::ConnectionManager& conn() { return *conn_; }
  wendle_finance_lib::bridge::Dispatcher& dispatcher() { return *dispatcher_; }
  const wendle_finance_lib::AppHandle& app() const { return app_; }
  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path portfolio_path() const { return app_.data_dir / "portfolio.db"; }
  // New connections over this application's database files, as an
  // application started now would open them, sharing nothing with conn();
  // null when they cannot be opened.
  std::unique_ptr<wendle_finance_lib::db::ConnectionManager> open_again() const;
  // Stops the application and starts it again over the same files, as the
  // next start does: new connections, after the start-up migrations.
  void restart();
  // A file inside the fixture's temp dir (for CSV fixtures and the like).
  std::filesystem::path write(const std::string& name, const std::string& content) const {
    return dir_.write("files/" + name, content);
  }

 private:
  void start();

  TempDir dir_;
  wendle_finance_lib::AppHandle app_;
  std::unique_ptr<wendle_finance_lib::db::ConnectionManager> conn_;
  std::unique_ptr<wendle_finance_lib::bridge::Dispatcher> dispatcher_;
};

}  // namespace wendle_test
