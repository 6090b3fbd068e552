/*
 * Builds the databases and the running application behind AppFixture. Each process migrates one
 * template database once, and each database path gets a copy of it, seeded afterwards if a seed is
 * given. start() turns the AppHandle's directories into a ConnectionManager and a Dispatcher over
 * it. call_unparsed blocks on a promise until the dispatcher's callback delivers the answer. Both
 * restart() and the destructor destroy the dispatcher before the connection manager it refers to.
 */
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "db/connection.h"
#include "db/migrations.h"
#include "lib/startup.h"

namespace wendle_test {

namespace {

// Any failure throws runtime_error naming the path, which ends the test that asked for the
// database.
void migrate(const std::filesystem::path& path) {
  auto conn = portfolio_core::db::open_connection(path.string());
  if (!conn) throw std::runtime_error("cannot create " + path.string() + ": " + conn.error().display());
  auto migrated = wendle_finance_lib::db::migrations::run_migrations(*conn);
  if (!migrated)
    throw std::runtime_error("cannot migrate " + path.string() + ": " + migrated.error().display());
}

// A freshly migrated database costs over a second (every statement is synced
// to disk); each test process makes one and copies it.
const std::filesystem::path& template_database() {
  // The directory is a static declared before path, so it is created first and still exists when
  // the template is made. The lambda runs only on the first call.
  static TempDir dir;
  static const std::filesystem::path path = [] {
    std::filesystem::path p = dir / "template.db";
    migrate(p);
    return p;
  }();
  return path;
}

}  // namespace

void write_database(const std::filesystem::path& path, const Seed& seed) {
  std::filesystem::create_directories(path.parent_path());
  // Parent directories are created first because copy_file does not create them.
  // overwrite_existing lets a path that already exists be written again.
  std::filesystem::copy_file(template_database(), path, std::filesystem::copy_options::overwrite_existing);
  // With an empty seed, the copy is left unopened.
  if (!seed) return;
  auto conn = portfolio_core::db::open_connection(path.string());
  if (!conn) throw std::runtime_error("cannot open " + path.string() + ": " + conn.error().display());
  seed(*conn);
}

AppFixture::AppFixture(AppFixtureOptions options) {
  app_.data_dir = dir_.path() / "data";
  app_.cache_dir = dir_.path() / "cache";
  app_.resource_dir = dir_.path() / "res";
  app_.chart_base_url = options.chart_base_url;
  // The AppHandle keeps its own `now` unless the options set one.
  if (options.now) app_.now = options.now;
  std::filesystem::create_directories(app_.resource_dir / "resources");
  write_database(app_.resource_dir / "resources" / "demo.db", options.demo);
  // With fresh_portfolio set, no portfolio.db exists, so prepare_data has to create and migrate
  // it.
  if (!options.fresh_portfolio)
    write_database(app_.data_dir / "portfolio.db", options.portfolio_before_start);
  start();
}

void AppFixture::start() {
  auto prepared = wendle_finance_lib::prepare_data(app_);
  if (!prepared) throw std::runtime_error(wendle_finance_lib::setup_failure_message(prepared.error()));
  conn_ = std::move(*prepared);
  // The Dispatcher takes *conn_ by reference, so conn_ must outlive it.
  dispatcher_ = std::make_unique<wendle_finance_lib::bridge::Dispatcher>(*conn_, app_);
}

void AppFixture::restart() {
  // Tasks still running use the connections: stop them first.
  dispatcher_.reset();
  conn_.reset();
  start();
}

std::unique_ptr<wendle_finance_lib::db::ConnectionManager> AppFixture::open_again() const {
  auto opened = wendle_finance_lib::db::ConnectionManager::create(
      (app_.resource_dir / "resources" / "demo.db").string(), portfolio_path().string());
  // Opening failures give null, and their error is dropped.
  return opened ? std::move(*opened) : nullptr;
}

AppFixture::~AppFixture() {
  // Tasks still running use the connections: stop them first.
  dispatcher_.reset();
  conn_.reset();
}

Answer AppFixture::call_unparsed(const std::string& name, Json args) {
  std::promise<Answer> answer;
  auto future = answer.get_future();
  // Capturing the promise by reference works only because future.get() blocks until the callback
  // has run, whether dispatch answers at once or from another thread.
  dispatcher_->dispatch(name, std::move(args), [&answer](Answer a) { answer.set_value(std::move(a)); });
  return future.get();
}

Answer AppFixture::call(const std::string& name, Json args) {
  Answer a = call_unparsed(name, std::move(args));
  // Only successful answers are rebuilt as a tree. An error answer passes through unchanged.
  if (a) *a = wendle_finance_lib::json_tree(std::move(*a));
  return a;
}

Json AppFixture::reply(const std::string& name, Json args) {
  // The arguments are written out before being moved into call(), so the failure message can still
  // show what was sent.
  std::string sent = wendle_finance_lib::write_json(args);
  Answer a = call(name, std::move(args));
  if (!a) {
    ADD_FAILURE() << name << " " << sent << " failed: " << a.error();
    return nullptr;
  }
  return std::move(*a);
}

std::string AppFixture::error(const std::string& name, Json args) {
  std::string sent = wendle_finance_lib::write_json(args);
  Answer a = call(name, std::move(args));
  if (a) {
    ADD_FAILURE() << name << " " << sent << " succeeded with " << wendle_finance_lib::write_json(*a);
    return "";
  }
  return std::move(a).error();
}

}  // namespace wendle_test
