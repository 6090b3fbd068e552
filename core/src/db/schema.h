// The base schema script: every table, view, index and trigger of the base
// schema, each statement conditional (IF NOT EXISTS), run as one batch.
#pragma once

namespace portfolio_core::db {

extern const char* const kBaseSchemaScript;

}  // namespace portfolio_core::db
