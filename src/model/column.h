#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/base.h"
#include "model/fields.h"

namespace cddl {

// One column of a source table, laid out as information_schema.columns.
struct Column : ModelBase {
  SharedText COLUMN_NAME;
  uint64_t ORDINAL_POSITION = 0;
  // Absent when the column has no default (or a NULL one); a present empty
  // text is an empty default.
  std::optional<std::string> COLUMN_DEFAULT;
  // Types, nullability and key flags repeat across a catalog's columns:
  // each distinct text is kept once.
  SharedText IS_NULLABLE;  // "YES" when nullable; anything else is not
  SharedText DATA_TYPE;
  uint64_t NUMERIC_PRECISION = 0;  // for bit types, the number of bits
  uint64_t NUMERIC_SCALE = 0;
  uint64_t DATETIME_PRECISION = 0;
  // The declared length of character and bit types; PostgreSQL keeps the
  // width of bit columns here rather than in the precision.
  uint64_t CHARACTER_MAXIMUM_LENGTH = 0;
  SharedText COLUMN_TYPE;
  SharedText COLUMN_KEY;
  std::string COLUMN_COMMENT;
  SharedText UDT_NAME;
  // ClickHouse's kind of default: DEFAULT, MATERIALIZED, ALIAS or EPHEMERAL;
  // empty elsewhere.
  SharedText DEFAULT_KIND;
  bool IsInPartitionKey = false;
  bool IsInSortingKey = false;
  bool IsInSamplingKey = false;

  static constexpr std::string_view TableName() {
    return "information_schema.columns";
  }
  static std::span<const Field<Column>> Fields();
};

}  // namespace cddl
