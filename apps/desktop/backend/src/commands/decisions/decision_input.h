// The input records of confirm_allocation_decision and dismiss_proposal and
// their decoding from the `input` argument. Texts are taken unchanged; the
// table constraints judge the values when they are stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/bridge/args.h"
#include "lib/bridge/json.h"

namespace wendle_finance_lib::commands::allocation_decisions {

inline constexpr const char* kDefaultDestinationType = "security";
inline std::string default_destination_type() { return kDefaultDestinationType; }

struct ConfirmLegInput {
  int64_t transaction_id = 0;
  std::string role;  // "source" or "destination"; the table checks it
  double amount_attributed = 0;

  // A JSON object with all three keys, or an array of exactly three values.
  static bridge::Decoded<ConfirmLegInput> from_json(const Json& value);
};

struct ConfirmDecisionInput {
  std::string account_id;
  std::optional<std::string> name;
  std::optional<std::string> notes;
  std::optional<std::string> idle_start;
  std::optional<std::string> idle_end;
  std::optional<double> confidence_score;
  std::optional<std::string> confidence_factors_json;  // stored as given, never parsed
  std::vector<ConfirmLegInput> legs;
  std::string destination_type = default_destination_type();

  // A JSON object (`account_id` and `legs` required, unknown keys ignored) or
  // an array of the nine values in field order (eight leave the default
  // destination type).
  static bridge::Decoded<ConfirmDecisionInput> from_json(const Json& value);
};

}  // namespace wendle_finance_lib::commands::allocation_decisions
