// The mapping report (-mapping_report): one row per column of every
// selected table, saying what the column was, what the scripts make of it
// and, in `note`, every change a person reviewing the migration must see.
// Written as mapping-report.csv next to the scripts.
// It reads the same mapping the scripts are written from.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/time.h"
#include "conf/config.h"
#include "convert/mapping.h"
#include "source/base.h"

namespace cddl {

class MappingReport {
 public:
  static constexpr std::string_view kFileName = "mapping-report.csv";

  // `now` is the run's current time, as the generators have it; `mapping`
  // the generators' (null: one of its own).
  MappingReport(const Config& config, IDBSourceProvider& provider, const Time& now,
                std::shared_ptr<const ColumnMapping> mapping = nullptr);

  // The report in RFC 4180 form (CRLF line ends, fields quoted when they
  // hold a comma, a quote or a line break): a header row, then the columns
  // table by table in rule order, each table's columns in source order.
  // Throws Error when a column cannot be mapped.
  std::string Csv() const;

 private:
  const Config& config_;
  IDBSourceProvider& provider_;
  Time now_;
  std::shared_ptr<const ColumnMapping> mapping_;
};

}  // namespace cddl
