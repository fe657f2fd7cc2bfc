// Feeds arbitrary column types and default texts to the MariaDB default
// normaliser and to the MySQL column mapper that reads the result (bit
// literals, dates and date-times). Neither fails; only a date default
// that cannot be read makes the column nullable instead of keeping one.
#include <cstdint>
#include <cstdlib>

#include "column_input.h"
#include "map/mysql.h"
#include "source/mysql.h"

namespace {

void CheckDefault(const cddl::Column& column) {
  cddl::MappedColumn mapped = cddl::MapMySQLColumn(cddl::Table{}, column, {});
  const std::string& type = column.DATA_TYPE;
  bool date = type == "date" || type == "datetime" || type == "timestamp";
  if (!column.COLUMN_DEFAULT) {
    if (mapped.defaultValue) std::abort();
    return;
  }
  if (mapped.defaultValue) {
    // A default kept is a text, and leaves the nullability as read.
    if (mapped.defaultValue->form != cddl::DefaultForm::kText) std::abort();
    if (mapped.nullable != (column.IS_NULLABLE == "YES")) std::abort();
    return;
  }
  // Only an unreadable date default is dropped, and the column takes NULL.
  if (!date || !mapped.nullable) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cddl::Column column = cddl::fuzz::ColumnFrom(data, size);
  CheckDefault(column);
  // A MariaDB server's text goes through the normaliser first.
  column.COLUMN_DEFAULT = cddl::NormalizeMariaDBDefault(column.COLUMN_DEFAULT);
  CheckDefault(column);
  return 0;
}
