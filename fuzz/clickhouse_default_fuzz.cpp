// Feeds arbitrary column types and default expressions to the ClickHouse
// default reader (literals, CAST(literal, 'T') as older servers report
// them, dates among them) and the decimal type reader. Neither fails; a
// clause is present exactly when a default is. (A decimal's precision and
// scale are read as they stand: the type mapping clamps them.)
#include <cstdint>
#include <cstdlib>

#include "column_input.h"
#include "source/clickhouse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cddl::Column column = cddl::fuzz::ColumnFrom(data, size);
  std::string clause = cddl::ClickHouseDefaultClause(column);
  bool hasDefault = column.COLUMN_DEFAULT && !column.COLUMN_DEFAULT->empty();
  if (hasDefault != !clause.empty()) std::abort();
  if (hasDefault && !clause.starts_with("DEFAULT ")) std::abort();
  cddl::DecimalPrecisionScale(column.DATA_TYPE);
  return 0;
}
