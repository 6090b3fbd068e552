/*
 * Decodes the confirm and dismiss input records from JSON given either as an object keyed by field
 * name or as a positional array. Each Field pairs a key and a required flag with a Reader closure
 * that holds a reference to one member of a record built on the stack. read_record walks the
 * fields and lets each Reader assign its member, stopping at the first decoding failure. Because
 * the Readers capture references, the record must outlive the read_record call, which holds since
 * from_json builds it, reads into it, then returns it.
 */
#include "commands/decisions/decision_input.h"

#include <functional>

namespace wendle_finance_lib::commands::allocation_decisions {

using bridge::Decoded;
using portfolio_core::fail;

namespace {

// Field readers: each sets its target from one JSON value or explains why not.
using Reader = std::function<Decoded<bool>(const Json&)>;

Reader text(std::string& out) {
  return [&out](const Json& v) -> Decoded<bool> {
    WENDLE_TRY_ASSIGN(out, bridge::decode_string(v));
    return true;
  };
}

// A JSON null leaves `out` unchanged (nullopt on a fresh record), so a key given as null reads the
// same as a missing key.
Reader opt_text(std::optional<std::string>& out) {
  return [&out](const Json& v) -> Decoded<bool> {
    if (v.is_null()) return true;
    WENDLE_TRY_ASSIGN(out, bridge::decode_string(v));
    return true;
  };
}

Reader number(double& out) {
  return [&out](const Json& v) -> Decoded<bool> {
    WENDLE_TRY_ASSIGN(out, bridge::decode_f64(v));
    return true;
  };
}

Reader opt_number(std::optional<double>& out) {
  return [&out](const Json& v) -> Decoded<bool> {
    if (v.is_null()) return true;
    WENDLE_TRY_ASSIGN(out, bridge::decode_f64(v));
    return true;
  };
}

Reader integer(int64_t& out) {
  return [&out](const Json& v) -> Decoded<bool> {
    WENDLE_TRY_ASSIGN(out, bridge::decode_i64(v));
    return true;
  };
}

// Elements decode in order and append to `out`; the first bad element fails the whole record, and
// the caller then drops it.
Reader leg_list(std::vector<ConfirmLegInput>& out) {
  return [&out](const Json& v) -> Decoded<bool> {
    if (!v.is_array()) return fail(bridge::invalid_type(v, "a sequence"));
    for (const Json& item : v) {
      WENDLE_TRY_ASSIGN(ConfirmLegInput leg, ConfirmLegInput::from_json(item));
      out.push_back(std::move(leg));
    }
    return true;
  };
}

struct Field {
  const char* key;
  bool required;
  Reader read;
};

// Reads a record given as an object (by key) or as an array (by position,
// at least `min_len` and at most all fields).
Decoded<bool> read_record(const Json& v, const char* record, std::vector<Field> fields, size_t min_len) {
  // Object form: keys are looked up by name, so their order does not matter and keys not listed
  // are never read.
  if (v.is_object()) {
    for (Field& f : fields) {
      auto it = v.find(f.key);
      if (it == v.end()) {
        if (f.required) return fail(std::string("missing field `") + f.key + "`");
        continue;
      }
      WENDLE_TRY(f.read(*it));
    }
    return true;
  }
  if (v.is_array()) {
    // Array form: positions map onto `fields` in declaration order, so a short array leaves the
    // trailing fields at their defaults. For example, ConfirmDecisionInput with 8 values keeps
    // destination_type "security", while 7 values fail with "invalid length 7, expected struct
    // ConfirmDecisionInput with 9 elements".
    if (v.size() < min_len || v.size() > fields.size()) {
      return fail("invalid length " + std::to_string(v.size()) + ", expected struct " + record + " with " +
                  std::to_string(fields.size()) + " elements");
    }
    // `required` is not consulted here: min_len alone must reach the last required position.
    for (size_t i = 0; i < v.size(); ++i) WENDLE_TRY(fields[i].read(v[i]));
    return true;
  }
  // Any other JSON type, null included, fails.
  return fail(bridge::invalid_type(v, (std::string("struct ") + record).c_str()));
}

}  // namespace

Decoded<ConfirmLegInput> ConfirmLegInput::from_json(const Json& value) {
  ConfirmLegInput leg;
  // min_len 3 equals the field count, so the array form needs exactly three values.
  WENDLE_TRY(read_record(value, "ConfirmLegInput",
                         {{"transaction_id", true, integer(leg.transaction_id)},
                          {"role", true, text(leg.role)},
                          {"amount_attributed", true, number(leg.amount_attributed)}},
                         3));
  return leg;
}

Decoded<ConfirmDecisionInput> ConfirmDecisionInput::from_json(const Json& value) {
  ConfirmDecisionInput in;
  // min_len 8 covers `legs`, the last required field at position 8; only destination_type may be
  // left off an array.
  WENDLE_TRY(read_record(value, "ConfirmDecisionInput",
                         {{"account_id", true, text(in.account_id)},
                          {"name", false, opt_text(in.name)},
                          {"notes", false, opt_text(in.notes)},
                          {"idle_start", false, opt_text(in.idle_start)},
                          {"idle_end", false, opt_text(in.idle_end)},
                          {"confidence_score", false, opt_number(in.confidence_score)},
                          {"confidence_factors_json", false, opt_text(in.confidence_factors_json)},
                          {"legs", true, leg_list(in.legs)},
                          {"destination_type", false, text(in.destination_type)}},
                         8));
  return in;
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
