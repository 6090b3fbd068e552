#include "lib/bridge/json.h"

namespace wendle_finance_lib {

std::string write_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace wendle_finance_lib
