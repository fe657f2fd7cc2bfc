// The mapping report (-mapping_report): one row per column of every
// selected table, saying what the column was, what the scripts make of it
// and, in `note`, every change a person reviewing the migration must see.
// Written as mapping-report.csv next to the scripts.
//
// Some sources adjust a column in place while writing its lines, so the
// report notes what each column is before the generators run and reads
// the lines after them, from copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conf/config.h"
#include "source/base.h"

namespace cddl {

class MappingReport {
 public:
  static constexpr std::string_view kFileName = "mapping-report.csv";

  // Notes the selected columns as they are now: call before the generators.
  MappingReport(const Config& config, IDBSourceProvider& provider);

  // The report in RFC 4180 form (CRLF line ends, fields quoted when they
  // hold a comma, a quote or a line break): a header row, then the columns
  // table by table in rule order, each table's columns in source order.
  std::string Csv();

 private:
  struct ColumnBefore {
    Column* column;
    std::string sourceType;
    uint64_t precision;
    uint64_t scale;
    std::optional<std::string> defaultValue;
    bool nullable;
    std::string_view keyRole;
  };
  struct TableBefore {
    const TableRule* rule;
    const Table* table;
    size_t shards;
    size_t firstColumn;  // into columns_
  };

  const Config& config_;
  IDBSourceProvider& provider_;
  std::vector<TableBefore> tables_;
  std::vector<ColumnBefore> columns_;
};

}  // namespace cddl
