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

// A bijective mix of a 64-bit value (the finaliser of MurmurHash3).
uint64_t mix(uint64_t v) {
  v ^= v >> 33;
  v *= 0xff51afd7ed558ccdULL;
  v ^= v >> 33;
  v *= 0xc4ceb9fe1a85ec53ULL;
  v ^= v >> 33;
  return v;
}

}  // namespace

void PositionsDigest::add(const FidelityRow& row) {
  std::string bytes;
  bytes.reserve(16 + row.account_name.size() + row.symbol.size() + row.quantity.size() +
                row.current_value.size());
  append_cell(bytes, row.account_name);
  append_cell(bytes, row.symbol);
  append_cell(bytes, row.quantity);
  append_cell(bytes, row.current_value);
  const uint64_t hash = util::siphash13_zero_key(bytes);
  sum_ += hash;
  mixed_sum_ += mix(hash);
  ++rows_;
}

}  // namespace portfolio_core::csv_import::fidelity_csv
