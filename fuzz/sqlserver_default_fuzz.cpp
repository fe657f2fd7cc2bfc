// Feeds arbitrary column types and default texts to the SQL Server default
// reader (parentheses, N'...' literals, date and time literals of each
// temporal type). It never fails; a clause is empty or one double-quoted
// DEFAULT, and only NULL or a temporal default it cannot read makes the
// column nullable.
#include <cstdint>
#include <cstdlib>

#include "column_input.h"
#include "source/sqlserver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cddl::Column column = cddl::fuzz::ColumnFrom(data, size);
  cddl::SQLServerDefault result = cddl::ConvertSQLServerDefault(column);
  const std::string& clause = result.clause;
  if (!clause.empty() && (!clause.starts_with("DEFAULT \"") || !clause.ends_with('"') ||
                          clause.size() < 10))
    std::abort();
  if (result.forceNullable && !clause.empty()) std::abort();
  return 0;
}
