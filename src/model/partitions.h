// Which table is a partition of which among a list of tables, from each
// record's partition parent. Tables of other kinds are partitions of none.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "model/table.h"

namespace cddl {

class PartitionTree {
 public:
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

  // Indexes `tables`. A parent the list does not hold is none.
  explicit PartitionTree(const std::vector<const Table*>& tables);

  // Whether some table of the list is a partition of another.
  bool Any() const { return any_; }
  // The parent of table `i`, or kNone.
  uint32_t Parent(uint32_t i) const { return any_ ? parent_[i] : kNone; }

 private:
  std::vector<uint32_t> parent_;
  bool any_ = false;
};

}  // namespace cddl
