// Feeds arbitrary DESCRIBE FORMATTED answers to the Hive description
// reader: one row a line, its three columns separated by tabs (fewer read
// as empty). It never fails; every bucket column it files has a name.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "source/hive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cddl::Table table;
  table.TABLE_CATALOG = table.TABLE_SCHEMA = "db";
  table.TABLE_NAME = "t";
  std::vector<cddl::Column> columns;
  std::vector<cddl::KeyColumnUsage> keys;
  cddl::HiveDescription description(table, columns, keys);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    std::string_view line = input.substr(0, input.find('\n'));
    input.remove_prefix(std::min(input.size(), line.size() + 1));
    std::string_view fields[3];
    for (std::string_view& field : fields) {
      size_t tab = line.find('\t');
      field = line.substr(0, tab);
      line.remove_prefix(tab == std::string_view::npos ? line.size() : tab + 1);
    }
    description.Line(fields[0], fields[1], fields[2]);
  }
  for (const cddl::KeyColumnUsage& key : keys)
    if (key.COLUMN_NAME.empty() || key.CONSTRAINT_NAME != "bucket") std::abort();
  return 0;
}
