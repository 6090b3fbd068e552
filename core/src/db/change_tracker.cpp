#include "db/change_tracker.h"

#include <cstring>

namespace portfolio_core::db {

void ChangeCounts::row_changed(const char* table) {
  ++hooked_;
  if (last_ < tables_.size() && std::strcmp(tables_[last_].first.c_str(), table) == 0) {
    ++tables_[last_].second;
    return;
  }
  for (size_t i = 0; i < tables_.size(); ++i) {
    if (std::strcmp(tables_[i].first.c_str(), table) == 0) {
      ++tables_[i].second;
      last_ = i;
      return;
    }
  }
  tables_.emplace_back(table, 1);
  last_ = tables_.size() - 1;
}

uint64_t ChangeCounts::table_changes(std::string_view table) const {
  for (const auto& [name, count] : tables_)
    if (name == table) return count;
  return 0;
}

bool unchanged_between(const ChangeMark& then, const ChangeMark& now) {
  if (then.generation != now.generation || then.data_version != now.data_version ||
      then.schema_version != now.schema_version || then.tables != now.tables)
    return false;
  // Every hooked change is counted too; changes counted beyond them were not
  // reported, and may have been to any table.
  return now.total_changes - then.total_changes <= static_cast<int64_t>(now.hooked - then.hooked);
}

}  // namespace portfolio_core::db
