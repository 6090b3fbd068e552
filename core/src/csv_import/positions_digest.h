// The digest of a positions file's accepted rows, by which the same download
// chosen twice in one import is known: the rows' "Account Name", "Symbol",
// "Quantity" and "Current Value" cells, in any order. Two files with the same
// digest hold the same positions, whatever else differs between them (the
// "Date downloaded" line, the order of the rows, cost and gain columns,
// another view of the same account).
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
    return rows_ == other.rows_ && sum_ == other.sum_ && mixed_sum_ == other.mixed_sum_;
  }

 private:
  std::size_t rows_ = 0;
  // Two sums of per-row hashes (a sum, unlike a running hash, forgets the
  // order; a repeated row still counts twice), the second over a mixed form
  // of each hash, so that rows whose hashes happen to add up alike in one
  // sum differ in the other.
  uint64_t sum_ = 0;
  uint64_t mixed_sum_ = 0;
};

}  // namespace portfolio_core::csv_import::fidelity_csv
