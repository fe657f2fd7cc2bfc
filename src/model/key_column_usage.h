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
  // "PRIMARY", or a name beginning with "PK__", marks a primary key.
  std::string CONSTRAINT_NAME;
  uint64_t ORDINAL_POSITION = 0;

  static constexpr std::string_view TableName() {
    return "information_schema.key_column_usage";
  }
  static std::span<const Field<KeyColumnUsage>> Fields();
};

}  // namespace cddl
