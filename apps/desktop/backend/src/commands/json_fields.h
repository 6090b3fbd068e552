// Small helpers for the to_json overloads of reply records: an optional
// field is written as its value or as null, so every key is always present.
#pragma once

#include <optional>

#include "lib/bridge/json.h"

namespace wendle_finance_lib::commands {

template <typename T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace wendle_finance_lib::commands
