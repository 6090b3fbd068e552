#include "db/schema.h"

namespace portfolio_core::db {

// Filled in with the full base schema.
const char* const kBaseSchemaScript = R"sql(
CREATE TABLE IF NOT EXISTS app_placeholder (id INTEGER);
)sql";

}  // namespace portfolio_core::db
