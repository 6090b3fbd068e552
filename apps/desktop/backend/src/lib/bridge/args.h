// Decoding of command arguments. A command's parameters are decoded one by one
// in the order of its table entry; the first one that fails answers the
// request with
//   "invalid args `<key>` for command `<name>`: <reason>"
// and the later ones are not looked at. Keys the command does not ask for are
// ignored. Reasons for a wrong JSON type follow the JSON reader's wording, e.g.
//   "invalid type: null, expected a string".
//
// Each argument kind is a small type with a key, a static decode(), the name
// of the JSON value it takes (`kind`) and whether it may be left out:
//   Text, OptText, I64, OptI64, OptI32, F64, Bool, TextList, Source,
//   and Input<T> for structured inputs (T has a static from_json returning
//   Result<T, std::string>).
// The decoders a command's entry calls are the one declaration of its keys: a
// key probe (Args::key_probe) lists them with their kinds, for the tests and
// the page's map of commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "db/data_source.h"
#include "lib/bridge/json.h"
#include "util/result.h"

namespace wendle_finance_lib::bridge {

template <typename T>
using Decoded = portfolio_core::Result<T, std::string>;

// A key as a command's decoders read it.
struct ProbedKey {
  std::string key;
  std::string_view kind;  // "string", "integer", "number", "boolean", "string list", "source", "object"
  bool optional = false;  // may be absent or null
  bool operator==(const ProbedKey&) const = default;
};

// The arguments of one request: the command name and its JSON payload.
class Args {
 public:
  Args(std::string name, Json payload, bool bytes_payload = false)
      : name_(std::move(name)), payload_(std::move(payload)), bytes_payload_(bytes_payload) {}

  // A request that only asks which keys the command reads: call() appends
  // them to `read` and answers an error, decoding nothing and running nothing.
  static Args key_probe(std::string name, std::vector<ProbedKey>& read) {
    Args probe(std::move(name), Json::object());
    probe.key_probe_sink_ = &read;
    return probe;
  }
  std::vector<ProbedKey>* key_probe_sink() const { return key_probe_sink_; }

  const std::string& name() const { return name_; }
  const Json& payload() const { return payload_; }
  bool bytes_payload() const { return bytes_payload_; }

  // The value under `key`, or null when absent (or the payload is no object).
  const Json* find(const std::string& key) const;

 private:
  std::string name_;
  Json payload_;
  bool bytes_payload_;
  std::vector<ProbedKey>* key_probe_sink_ = nullptr;  // set only on a key probe
};

// Reasons, in the JSON reader's wording.
std::string describe_json_value(const Json& value);  // "null", "integer `7`", "string \"x\"", ...
std::string invalid_type(const Json& value, const char* expected);
std::string invalid_args(const std::string& key, const std::string& command, const std::string& reason);
std::string missing_key(const std::string& command, const std::string& key);

Decoded<std::string> decode_string(const Json& v);
Decoded<int64_t> decode_i64(const Json& v);
Decoded<int32_t> decode_i32(const Json& v);
Decoded<double> decode_f64(const Json& v);
Decoded<bool> decode_bool(const Json& v);
Decoded<std::vector<std::string>> decode_string_list(const Json& v);
Decoded<portfolio_core::db::DataSource> decode_data_source(const Json& v);

namespace detail {

// Required argument: bytes payload, then missing key, then type rules.
template <typename T, typename F>
Decoded<T> required(const Args& args, const std::string& key, F decode) {
  if (args.bytes_payload()) {
    return portfolio_core::fail(invalid_args(key, args.name(),
                                             "command " + args.name() + " expected a value for key " + key +
                                                 " but the IPC call used a bytes payload"));
  }
  const Json* v = args.find(key);
  if (!v) return portfolio_core::fail(invalid_args(key, args.name(), missing_key(args.name(), key)));
  auto r = decode(*v);
  if (!r) return portfolio_core::fail(invalid_args(key, args.name(), r.error()));
  return std::move(*r);
}

// Optional argument: absent and null are none.
template <typename T, typename F>
Decoded<std::optional<T>> optional(const Args& args, const std::string& key, F decode) {
  if (args.bytes_payload()) {
    return portfolio_core::fail(invalid_args(key, args.name(),
                                             "command " + args.name() + " expected a value for key " + key +
                                                 " but the IPC call used a bytes payload"));
  }
  const Json* v = args.find(key);
  if (!v || v->is_null()) return std::optional<T>();
  auto r = decode(*v);
  if (!r) return portfolio_core::fail(invalid_args(key, args.name(), r.error()));
  return std::optional<T>(std::move(*r));
}

}  // namespace detail

struct Text {
  static constexpr std::string_view kind = "string";
  static constexpr bool optional = false;
  std::string key;
  using type = std::string;
  Decoded<type> decode(const Args& a) const { return detail::required<type>(a, key, decode_string); }
};
struct OptText {
  static constexpr std::string_view kind = "string";
  static constexpr bool optional = true;
  std::string key;
  using type = std::optional<std::string>;
  Decoded<type> decode(const Args& a) const { return detail::optional<std::string>(a, key, decode_string); }
};
struct I64 {
  static constexpr std::string_view kind = "integer";
  static constexpr bool optional = false;
  std::string key;
  using type = int64_t;
  Decoded<type> decode(const Args& a) const { return detail::required<type>(a, key, decode_i64); }
};
struct OptI64 {
  static constexpr std::string_view kind = "integer";
  static constexpr bool optional = true;
  std::string key;
  using type = std::optional<int64_t>;
  Decoded<type> decode(const Args& a) const { return detail::optional<int64_t>(a, key, decode_i64); }
};
struct OptI32 {
  static constexpr std::string_view kind = "integer";
  static constexpr bool optional = true;
  std::string key;
  using type = std::optional<int32_t>;
  Decoded<type> decode(const Args& a) const { return detail::optional<int32_t>(a, key, decode_i32); }
};
struct F64 {
  static constexpr std::string_view kind = "number";
  static constexpr bool optional = false;
  std::string key;
  using type = double;
  Decoded<type> decode(const Args& a) const { return detail::required<type>(a, key, decode_f64); }
};
struct Bool {
  static constexpr std::string_view kind = "boolean";
  static constexpr bool optional = false;
  std::string key;
  using type = bool;
  Decoded<type> decode(const Args& a) const { return detail::required<type>(a, key, decode_bool); }
};
struct TextList {
  static constexpr std::string_view kind = "string list";
  static constexpr bool optional = false;
  std::string key;
  using type = std::vector<std::string>;
  Decoded<type> decode(const Args& a) const { return detail::required<type>(a, key, decode_string_list); }
};
// The optional `source` argument, always last.
struct Source {
  static constexpr std::string_view kind = "source";
  static constexpr bool optional = true;
  std::string key = "source";
  using type = std::optional<portfolio_core::db::DataSource>;
  Decoded<type> decode(const Args& a) const {
    return detail::optional<portfolio_core::db::DataSource>(a, key, decode_data_source);
  }
};
// A structured input: T::from_json(const Json&) -> Decoded<T>.
template <typename T>
struct Input {
  static constexpr std::string_view kind = "object";
  static constexpr bool optional = false;
  std::string key;
  using type = T;
  Decoded<type> decode(const Args& a) const {
    return detail::required<type>(a, key, [](const Json& v) { return T::from_json(v); });
  }
};

// Decodes every parameter in order; the first failure wins.
template <typename... Keys>
Decoded<std::tuple<typename Keys::type...>> decode_all(const Args& args, const Keys&... keys) {
  std::tuple<std::optional<typename Keys::type>...> slots;
  std::optional<std::string> failure;
  auto step = [&](auto& slot, const auto& key) {
    if (failure) return;
    auto r = key.decode(args);
    if (!r)
      failure = std::move(r).error();
    else
      slot = std::move(*r);
  };
  std::apply([&](auto&... slot) { (step(slot, keys), ...); }, slots);
  if (failure) return portfolio_core::fail(std::move(*failure));
  return std::apply([](auto&... slot) { return std::tuple<typename Keys::type...>(std::move(*slot)...); },
                    slots);
}

}  // namespace wendle_finance_lib::bridge
