// Feeds arbitrary column types and default texts to the MariaDB default
// normaliser and to the MySQL default clause that reads the result (bit
// literals, dates and date-times). Neither fails; only a date default
// that cannot be read makes the column nullable.
#include <cstdint>
#include <cstdlib>

#include "column_input.h"
#include "source/mysql.h"

namespace {

void CheckClause(const cddl::Column& column) {
  cddl::MySQLDefault result = cddl::MySQLDefaultClause(column);
  const std::string& type = column.DATA_TYPE;
  if (result.forceNullable &&
      (!result.clause.empty() || (type != "date" && type != "datetime" && type != "timestamp")))
    std::abort();
  if (column.COLUMN_DEFAULT && !result.forceNullable && !result.clause.starts_with("DEFAULT \""))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cddl::Column column = cddl::fuzz::ColumnFrom(data, size);
  CheckClause(column);
  // A MariaDB server's text goes through the normaliser first.
  column.COLUMN_DEFAULT = cddl::NormalizeMariaDBDefault(column.COLUMN_DEFAULT);
  CheckClause(column);
  return 0;
}
