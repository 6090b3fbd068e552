// The JSON type of command arguments and replies: insertion-ordered, so a
// record's keys are written in the order its fields are set.
#pragma once

#include <nlohmann/json.hpp>

namespace wendle_finance_lib {

using Json = nlohmann::ordered_json;

// Compact JSON text; text that is not valid UTF-8 is replaced, never thrown on.
std::string write_json(const Json& value);

}  // namespace wendle_finance_lib
