/*
 * Decodes the JSON values of a request into the typed values the argument kinds hand to commands.
 * Each decode_* checks the JSON type before reading and answers a reason built by invalid_type;
 * the required and optional helpers look keys up with Args::find, call these decoders, and wrap
 * their reasons with invalid_args and missing_key.
 */
#include "lib/bridge/args.h"

#include <limits>

namespace wendle_finance_lib::bridge {

const Json* Args::find(const std::string& key) const {
  // A payload that is an array or scalar has no keys, so every lookup misses and a required
  // argument reports a missing key.
  if (!payload_.is_object()) return nullptr;
  auto it = payload_.find(key);
  return it == payload_.end() ? nullptr : &*it;
}

std::string describe_json_value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    // Both integer kinds print alike, e.g. integer `7` or integer `-7`.
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case Json::value_t::number_float:
      // dump() writes the number in JSON form, e.g. 1.5 as `1.5`.
      return "floating point `" + v.dump() + "`";
    case Json::value_t::string:
      return "string " + v.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type(const Json& value, const char* expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + expected;
}

std::string invalid_args(const std::string& key, const std::string& command, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

std::string missing_key(const std::string& command, const std::string& key) {
  return "command " + command + " missing required key " + key;
}

Decoded<std::string> decode_string(const Json& v) {
  if (!v.is_string()) return portfolio_core::fail(invalid_type(v, "a string"));
  return v.get<std::string>();
}

namespace {

// Integers written without fraction or exponent only: the reader keeps those
// as integer values, everything else is a floating-point value.
template <typename T>
Decoded<T> decode_integer(const Json& v, const char* type_name) {
  // is_number_integer is true for unsigned values too, so those are left to the branch below,
  // which checks them against the maximum alone.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    int64_t n = v.get<int64_t>();
    // For i32, -2147483649 fails here as an invalid value, while -5 converts.
    if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) {
      return portfolio_core::fail("invalid value: integer `" + std::to_string(n) + "`, expected " +
                                  type_name);
    }
    return static_cast<T>(n);
  }
  if (v.is_number_unsigned()) {
    uint64_t n = v.get<uint64_t>();
    // An unsigned value is never below the minimum, e.g. 3000000000 fails for i32 but passes for
    // i64.
    if (n > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
      return portfolio_core::fail("invalid value: integer `" + std::to_string(n) + "`, expected " +
                                  type_name);
    }
    return static_cast<T>(n);
  }
  // Floating-point values and non-numbers fail as a wrong type, e.g. 5.0 answers invalid type:
  // floating point `5.0`, expected i64.
  return portfolio_core::fail(invalid_type(v, type_name));
}

}  // namespace

Decoded<int64_t> decode_i64(const Json& v) { return decode_integer<int64_t>(v, "i64"); }
Decoded<int32_t> decode_i32(const Json& v) { return decode_integer<int32_t>(v, "i32"); }

Decoded<double> decode_f64(const Json& v) {
  // Any number is taken; get<double> converts an integer, so one beyond 2^53 may round.
  if (!v.is_number()) return portfolio_core::fail(invalid_type(v, "f64"));
  return v.get<double>();
}

Decoded<bool> decode_bool(const Json& v) {
  if (!v.is_boolean()) return portfolio_core::fail(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

Decoded<std::vector<std::string>> decode_string_list(const Json& v) {
  if (!v.is_array()) return portfolio_core::fail(invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  // The first non-string item fails the whole list with that item's own type, e.g. ["a", 1]
  // answers invalid type: integer `1`, expected a string.
  for (const Json& item : v) {
    if (!item.is_string()) return portfolio_core::fail(invalid_type(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Decoded<portfolio_core::db::DataSource> decode_data_source(const Json& v) {
  using portfolio_core::db::DataSource;
  auto by_name = [](const std::string& name) -> std::optional<DataSource> {
    if (name == "Demo") return DataSource::Demo;
    if (name == "Portfolio") return DataSource::Portfolio;
    return std::nullopt;
  };
  // Two spellings give the same value: the bare name "Demo" and the map {"Demo": null}.
  if (v.is_string()) {
    std::string name = v.get<std::string>();
    if (auto s = by_name(name)) return *s;
    return portfolio_core::fail("unknown variant `" + name + "`, expected `Demo` or `Portfolio`");
  }
  if (v.is_object()) {
    // A map of zero or several keys fails before any name is read, e.g. {} or {"Demo": null,
    // "Portfolio": null}.
    if (v.size() != 1)
      return portfolio_core::fail(std::string("invalid type: map, expected map with a single key"));
    const std::string& name = v.begin().key();
    auto s = by_name(name);
    if (!s) return portfolio_core::fail("unknown variant `" + name + "`, expected `Demo` or `Portfolio`");
    // The single key's value must be null, e.g. {"Demo": 1} fails as invalid type: integer `1`,
    // expected unit variant.
    if (!v.begin().value().is_null())
      return portfolio_core::fail(invalid_type(v.begin().value(), "unit variant"));
    return *s;
  }
  // Numbers, booleans, arrays and null end here; null only when called directly, since the
  // optional helper treats null as none.
  return portfolio_core::fail(invalid_type(v, "enum DataSource"));
}

}  // namespace wendle_finance_lib::bridge
