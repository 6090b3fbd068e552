// The result of a fast way of answering that handles only some of what the
// tables can hold: the one-pass readers and the kept values (kept_value.h).
//
// Plain: a stored value is plain when it has the type the plain statements'
// readers take from its column (an INTEGER id, TEXT symbols, names and
// dates, a finite REAL figure, NULL where the column allows it). The plain
// statements are the SQL statements that answer every state of the tables,
// with their own results and errors. A fast way handles plain values only;
// on anything else it gives nullopt, and the caller answers through the
// plain statements.
#pragma once

#include <optional>

#include "db/sqlite.h"

namespace portfolio_core::db {

// The value, or nullopt when this way does not handle what the tables hold
// and the caller answers another way; an error is the read's own.
template <typename T>
using IfHandled = DbResult<std::optional<T>>;

}  // namespace portfolio_core::db
