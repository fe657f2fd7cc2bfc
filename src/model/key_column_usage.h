#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/base.h"
#include "model/fields.h"

namespace cddl {

// One column of one key constraint, laid out as
// information_schema.key_column_usage.
struct KeyColumnUsage : ModelBase {
  std::string COLUMN_NAME;
  std::string CONSTRAINT_NAME;
  uint64_t ORDINAL_POSITION = 0;
  // Whether the constraint is the table's primary key (else a unique
  // one). Each source kind sets it as it reads, by its own catalog's
  // conventions; it is no catalog column, and snapshots do not hold it.
  bool IS_PRIMARY_KEY = false;

  static constexpr std::string_view TableName() {
    return "information_schema.key_column_usage";
  }
  static std::span<const Field<KeyColumnUsage>> Fields();
};

}  // namespace cddl
