/*
 * Counts the row changes SQLite's update hook reports per table and in all, and settles them
 * against the connection's total change count to find statements whose changes no hook reported.
 * It publishes a copy for other threads only when a count moved, and narrows an all-table mark to
 * named tables.
 */
#include "db/change_tracker.h"

#include <cstring>

namespace portfolio_core::db {

void ChangeCounts::row_changed(const char* table) {
  ++hooked_;
  // Runs of changes to one table hit last_ first and skip the scan.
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

void ChangeCounts::settle(int64_t total_changes) {
  const int64_t counted = total_changes - settled_total_;
  const auto hooked = static_cast<int64_t>(hooked_ - settled_hooked_);
  // Only a surplus counts: total moving 10 to 15 while the hook saw 3 adds one, so a statement
  // with unhooked changes adds one, not its row count.
  if (counted > hooked) ++unreported_;
  settled_total_ = total_changes;
  settled_hooked_ = hooked_;
}

void ChangeCounts::publish() {
  if (hooked_ == published_hooked_ && unreported_ == published_unreported_ &&
      generation_ == published_generation_)
    return;
  published_hooked_ = hooked_;
  published_unreported_ = unreported_;
  published_generation_ = generation_;
  published_->publish(PublishedCounts::Counts{generation_, unreported_, tables_});
}

ChangeMark ChangeMarkOfAll::narrowed_to(const std::vector<std::string>& names) const {
  ChangeMark narrowed = mark;
  narrowed.tables.clear();
  for (const std::string& name : names) {
    // A table never changed is absent from tables and reads as 0 changes.
    uint64_t count = 0;
    for (const auto& [table, changes] : tables)
      if (table == name) count = changes;
    narrowed.tables.push_back(count);
  }
  return narrowed;
}

bool unchanged_between(const ChangeMark& then, const ChangeMark& now) {
  return then.generation == now.generation && then.unreported == now.unreported &&
         then.schemas == now.schemas && then.tables == now.tables;
}

}  // namespace portfolio_core::db
