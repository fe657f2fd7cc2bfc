// Feeds arbitrary column types, default expressions and their kinds to the
// ClickHouse column mapper (literals, CAST(literal, 'T') as older servers
// report them, dates, expressions, computed columns) and the decimal type
// reader. Neither fails but on an AggregateFunction type; a default comes
// only from a default, and a computed column has none. (A decimal's
// precision and scale are read as they stand: the mapping clamps them.)
#include <cstdint>
#include <cstdlib>

#include "column_input.h"
#include "common/error.h"
#include "db/clickhouse/types.h"
#include "map/clickhouse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cddl::Column column = cddl::fuzz::ColumnFrom(data, size);
  cddl::MappedColumn mapped;
  try {
    mapped = cddl::MapClickHouseColumn(cddl::Table{}, column, {});
  } catch (const cddl::Error&) {
    if (std::string_view(column.DATA_TYPE).find("AggregateFunction(") == std::string_view::npos)
      std::abort();
    return 0;
  }
  bool hasDefault = column.COLUMN_DEFAULT && !column.COLUMN_DEFAULT->empty();
  bool computed = column.DEFAULT_KIND == "MATERIALIZED" || column.DEFAULT_KIND == "ALIAS";
  if (mapped.defaultValue && (!hasDefault || computed || mapped.defaultValue->value.empty()))
    std::abort();
  cddl::DecimalPrecisionScale(column.DATA_TYPE);
  return 0;
}
