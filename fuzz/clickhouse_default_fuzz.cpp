// Feeds arbitrary column types, default expressions and their kinds to the
// ClickHouse default reader (literals, CAST(literal, 'T') as older servers
// report them, dates, expressions, computed columns) and the decimal type
// reader. Neither fails; a clause comes only from a default, and a
// computed column has none. (A decimal's precision and scale are read as
// they stand: the type mapping clamps them.)
#include <cstdint>
#include <cstdlib>

#include "column_input.h"
#include "source/clickhouse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cddl::Column column = cddl::fuzz::ColumnFrom(data, size);
  std::string clause = cddl::ClickHouseDefaultClause(column);
  bool hasDefault = column.COLUMN_DEFAULT && !column.COLUMN_DEFAULT->empty();
  bool computed = column.DEFAULT_KIND == "MATERIALIZED" || column.DEFAULT_KIND == "ALIAS";
  if (!clause.empty() && (!hasDefault || computed || !clause.starts_with("DEFAULT ")))
    std::abort();
  cddl::DecimalPrecisionScale(column.DATA_TYPE);
  return 0;
}
