// What the scripts make of one source column. Each source kind maps its
// columns into this; every column line is written from it and the mapping
// report reads it, so all outputs agree on one mapping.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cddl {

struct MappedColumn {
  // The source column's name and comment; they point into its record.
  std::string_view name;
  std::string_view comment;
  std::string type;  // the Corvane type
  // The Flink type; empty for a kind that writes no Flink jobs.
  std::string flinkType;
  bool nullable = true;  // of the Corvane line
  bool flinkNullable = true;
  // The aggregate slot of a ClickHouse line ("SUM" or empty); the lines of
  // other kinds have none.
  std::optional<std::string_view> aggregate;
  // "DEFAULT <value>" as the Corvane line writes it; empty for none.
  std::string defaultClause;
  // The section of the type rule that set the types; empty when the
  // kind's own mapping did.
  std::string_view typeRule;
};

}  // namespace cddl
