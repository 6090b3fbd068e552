// The schema objects that this system makes: every table, index, view and
// trigger that the base schema and the migration steps create in an empty
// database, as SQLite stores them. Taken once per process from an in-memory
// database that the migration runner has just built, so the list agrees
// with the steps by construction.
//
// Thread-safe: built on first use under the language's static-init guard.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wendle_finance_lib::db::our_schema {

struct Object {
  std::string type;  // "table", "index", "view" or "trigger"
  std::string name;
  std::string table;  // the table an index or trigger is on; the name for a table
  std::string sql;    // the stored text
};

// In sqlite_master order; SQLite's own objects (sqlite_sequence, the indexes
// that UNIQUE and PRIMARY KEY constraints make) are not among them.
const std::vector<Object>& objects();

// Ours of that type and name, if any.
const Object* find(const std::string& type, const std::string& name);
// True when any of ours, of whatever type, has the name.
bool has_name(const std::string& name);
// The names of our tables, in creation order.
std::vector<std::string> tables();

}  // namespace wendle_finance_lib::db::our_schema
