// The digest of a positions file's accepted rows, by which the same download
// chosen twice in one import is known: the rows' "Account Name", "Symbol",
// "Quantity" and "Current Value" cells, in order. Two files with the same
// digest hold the same positions, whatever else differs between them (the
// "Date downloaded" line, cost and gain columns, another view of the same
// account).
//
// A value type; no state beyond the digest itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "csv_import/positions_reader.h"

namespace portfolio_core::csv_import::fidelity_csv {

class PositionsDigest {
 public:
  // Adds the next accepted row of the file.
  void add(const FidelityRow& row);

  std::size_t rows() const { return rows_; }

  bool operator==(const PositionsDigest& other) const {
    return rows_ == other.rows_ && state_ == other.state_;
  }

 private:
  std::size_t rows_ = 0;
  uint64_t state_ = 0;  // SipHash of the previous state and the row's cells
};

}  // namespace portfolio_core::csv_import::fidelity_csv
