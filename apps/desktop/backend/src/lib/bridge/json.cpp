#include "lib/bridge/json.h"

#include <cstdint>

namespace wendle_finance_lib {
namespace {

// The subtype marking a binary value as ready JSON text ("JSON" in ASCII).
constexpr std::uint64_t kReadyJsonSubtype = 0x4A534F4E;

}  // namespace

Json ready_json(std::string text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return Json::binary(Json::binary_t::container_type(bytes, bytes + text.size()), kReadyJsonSubtype);
}

bool is_ready_json(const Json& value) {
  return value.is_binary() && value.get_binary().has_subtype() &&
         value.get_binary().subtype() == kReadyJsonSubtype;
}

void append_json(std::string& out, const Json& value) {
  if (is_ready_json(value)) {
    const auto& bytes = value.get_binary();
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return;
  }
  // As dump() writes it, straight into `out`.
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                            Json::error_handler_t::replace);
  writer.dump(value, false, false, 0);
}

std::string write_json(const Json& value) {
  if (!is_ready_json(value)) return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  const auto& bytes = value.get_binary();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Json json_tree(Json value) {
  if (!is_ready_json(value)) return value;
  const auto& bytes = value.get_binary();
  return Json::parse(bytes.begin(), bytes.end());
}

}  // namespace wendle_finance_lib
