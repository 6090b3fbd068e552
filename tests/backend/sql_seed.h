// Seeding and inspecting the databases of an AppFixture with plain SQL, for
// tests whose fixture rows are written by the test itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "support/app_fixture.h"

namespace wendle_test {

// Runs a script of statements; a failure fails the test.
inline void exec(portfolio_core::db::Connection& c, const std::string& sql) {
  auto r = c.execute_batch(sql);
  ASSERT_TRUE(r) << r.error().text() << " in " << sql;
}

inline void exec(AppFixture& app, const std::string& sql) {
  auto r = app.portfolio([&](portfolio_core::db::Connection& c) { return c.execute_batch(sql); });
  ASSERT_TRUE(r) << r.error().text() << " in " << sql;
}

// The single integer a query answers (-1 when it fails).
inline int64_t scalar(AppFixture& app, const std::string& sql) {
  auto n = app.portfolio([&](portfolio_core::db::Connection& c) {
    return c.query_row(sql, [](const portfolio_core::db::Row& r) { return r.get<int64_t>(0); });
  });
  EXPECT_TRUE(n) << sql;
  return n ? *n : -1;
}

// The single text a query answers ("<error>" when it fails, "<null>" for NULL).
inline std::string text(AppFixture& app, const std::string& sql) {
  auto s = app.portfolio([&](portfolio_core::db::Connection& c) {
    return c.query_row(sql,
                       [](const portfolio_core::db::Row& r) { return r.get<std::optional<std::string>>(0); });
  });
  EXPECT_TRUE(s) << sql;
  if (!s) return "<error>";
  return s->value_or("<null>");
}

// The rows of `sql`, each "col|col|...", one per line.
inline std::string dump(AppFixture& app, const std::string& sql) {
  auto r = app.portfolio([&](portfolio_core::db::Connection& c) {
    return c.query_all(sql,
                       [](const portfolio_core::db::Row& row) -> portfolio_core::db::DbResult<std::string> {
                         std::string line;
                         for (int i = 0; i < row.column_count(); ++i) {
                           line += i ? "|" : "";
                           if (auto v = row.get<std::optional<std::string>>(i)) {
                             line += v->value_or("null");
                           } else if (auto n = row.get<std::optional<int64_t>>(i)) {
                             line += n->has_value() ? std::to_string(**n) : "null";
                           } else if (auto d = row.get<std::optional<double>>(i)) {
                             std::ostringstream out;
                             out << d->value_or(0);
                             line += out.str();
                           }
                         }
                         return line;
                       });
  });
  EXPECT_TRUE(r) << (r ? "" : r.error().text());
  std::string out;
  if (r)
    for (auto& l : *r) out += l + "\n";
  return out;
}

}  // namespace wendle_test
