// DataSource: which database a request reads. Demo is the read-only demo
// database shipped with the application; Portfolio (or no source at all) is
// the user's portfolio.db. Only ever read from requests.
#pragma once

#include <optional>

namespace portfolio_core::db {

enum class DataSource { Demo, Portfolio };

// The single source rule: absent or Portfolio selects the portfolio database.
inline bool is_demo(std::optional<DataSource> source) {
  return source.has_value() && *source == DataSource::Demo;
}

}  // namespace portfolio_core::db
