#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/time.h"
#include "model/base.h"
#include "model/fields.h"

namespace cddl {

// One table of the source, laid out as information_schema.tables.
struct Table : ModelBase {
  std::string TABLE_TYPE;
  std::string ENGINE;
  std::string ROW_FORMAT;
  uint64_t TABLE_ROWS = 0;
  uint64_t AVG_ROW_LENGTH = 0;
  uint64_t INDEX_LENGTH = 0;
  uint64_t DATA_LENGTH = 0;  // for merged shards, the sum over the shards
  uint64_t MAX_DATA_LENGTH = 0;
  uint64_t AUTO_INCREMENT = 0;
  Time CREATE_TIME;  // the zero time when absent
  std::string TABLE_COMMENT;
  std::string UUID;
  // PostgreSQL's declarative partitioning: the table this one is a
  // partition of (empty for a table that is none; in the same catalog), and
  // whether this one is itself partitioned, holding no rows of its own.
  std::string PARTITION_PARENT_SCHEMA;
  std::string PARTITION_PARENT_NAME;
  bool IS_PARTITIONED = false;
  // Whether the server writes none of the table's changes to its log, so
  // that change capture never sees them (PostgreSQL's UNLOGGED tables).
  bool IS_UNLOGGED = false;

  static constexpr std::string_view TableName() {
    return "information_schema.tables";
  }
  static std::span<const Field<Table>> Fields();
};

}  // namespace cddl
