#include "csv_import/positions_digest.h"

#include <string>

#include "util/siphash.h"

namespace portfolio_core::csv_import::fidelity_csv {
namespace {

// Each cell with its length in front, so that no two rows write the same bytes.
void append_cell(std::string& out, const std::string& cell) {
  out += std::to_string(cell.size());
  out += ':';
  out += cell;
}

void append_u64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

void PositionsDigest::add(const FidelityRow& row) {
  std::string bytes;
  bytes.reserve(16 + row.account_name.size() + row.symbol.size() + row.quantity.size() +
                row.current_value.size() + 16);
  append_u64(bytes, state_);
  append_cell(bytes, row.account_name);
  append_cell(bytes, row.symbol);
  append_cell(bytes, row.quantity);
  append_cell(bytes, row.current_value);
  state_ = util::siphash13_zero_key(bytes);
  ++rows_;
}

}  // namespace portfolio_core::csv_import::fidelity_csv
