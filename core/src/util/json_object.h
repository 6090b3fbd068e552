// Writes a record as a JSON object whose keys are known to be distinct:
// each key is appended, without the search for an existing key that
// `json[key] = value` makes on an insertion-ordered object.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>

namespace portfolio_core::util {

class JsonObjectWriter {
 public:
  JsonObjectWriter(nlohmann::ordered_json& json, std::size_t keys) : json_(json) {
    json_ = nlohmann::ordered_json::object();
    fields().reserve(keys);
  }

  template <typename T>
  void add(const char* key, T&& value) {
    fields().emplace_back(key, nlohmann::ordered_json(std::forward<T>(value)));
  }

 private:
  nlohmann::ordered_json::object_t& fields() { return json_.get_ref<nlohmann::ordered_json::object_t&>(); }
  nlohmann::ordered_json& json_;
};

}  // namespace portfolio_core::util
