// Feeds arbitrary column types and default texts to the SQL Server column
// mapper's default reader (parentheses, N'...' literals, date and time
// literals of each temporal type). It never fails; a default kept is a
// text, and only NULL or a temporal default it cannot read drops it and
// makes the column nullable.
#include <cstdint>
#include <cstdlib>

#include "column_input.h"
#include "map/sqlserver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cddl::Column column = cddl::fuzz::ColumnFrom(data, size);
  cddl::MappedColumn mapped = cddl::MapSQLServerColumn(cddl::Table{}, column, {});
  if (mapped.defaultValue && mapped.defaultValue->form != cddl::DefaultForm::kText) std::abort();
  if (mapped.defaultValue && mapped.nullable != (column.IS_NULLABLE == "YES")) std::abort();
  if (!column.COLUMN_DEFAULT && mapped.defaultValue) std::abort();
  if (column.COLUMN_DEFAULT && !mapped.defaultValue && !mapped.nullable) std::abort();
  return 0;
}
