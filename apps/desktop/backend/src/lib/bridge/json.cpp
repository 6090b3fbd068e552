/*
 * Wraps JSON text that a command wrote itself as a two-element array of a marker binary value and
 * the string, so that it can pass through the Json type unchanged. The writers copy that text
 * straight to the output, and json_tree parses it. Any other value is dumped or returned as usual.
 */
#include "lib/bridge/json.h"

#include <cstdint>

namespace wendle_finance_lib {
namespace {

// The subtype marking a binary value as ready JSON text ("JSON" in ASCII).
constexpr std::uint64_t kReadyJsonSubtype = 0x4A534F4E;

}  // namespace

Json ready_json(std::string text) {
  Json value = Json::array();
  // The binary value is empty; only its subtype marks the pair. is_ready_json also requires the
  // second element to be a string, so a two-element array from parsed input never matches.
  value.push_back(Json::binary(Json::binary_t::container_type(), kReadyJsonSubtype));
  value.push_back(Json(std::move(text)));
  return value;
}

bool is_ready_json(const Json& value) {
  if (!value.is_array() || value.size() != 2) return false;
  const Json& marker = value.front();
  return marker.is_binary() && marker.get_binary().has_subtype() &&
         marker.get_binary().subtype() == kReadyJsonSubtype && value.back().is_string();
}

// Precondition: is_ready_json(value). back() and get_ref are used without checking.
std::string_view ready_text(const Json& value) { return value.back().get_ref<const std::string&>(); }

void append_json(std::string& out, const Json& value) {
  if (is_ready_json(value)) {
    out.append(ready_text(value));
    return;
  }
  // As dump() writes it, straight into `out`.
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                            Json::error_handler_t::replace);
  // Not pretty-printed, ensure_ascii off, indent 0: the same compact text as write_json, with
  // invalid UTF-8 replaced.
  writer.dump(value, false, false, 0);
}

std::string write_json(const Json& value) {
  if (!is_ready_json(value)) return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return std::string(ready_text(value));
}

Json json_tree(Json value) {
  if (!is_ready_json(value)) return value;
  // Parsing throws nlohmann's parse_error when the command wrote malformed text.
  return Json::parse(ready_text(value));
}

}  // namespace wendle_finance_lib
