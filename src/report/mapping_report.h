// The mapping report (-mapping_report): one row per column of every
// selected table, saying what the column was, what the scripts make of it
// and, in `note`, every change a person reviewing the migration must see.
// Written as mapping-report.csv next to the scripts. It reads the mapped
// selection the scripts are rendered from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "map/kind.h"
#include "map/table.h"

namespace cddl {

// The Corvane type as a person reads it: an unsigned MySQL type keeps the
// blanks around the word it lost (and any word after it) in the line.
std::string ShownType(const MappedColumn& column);

// What the mapping of `column` changed that a person must see, from the
// change notes of its mapping: fallbacks to STRING, clamped decimals,
// widened unsigned types, dropped or rewritten defaults, changed
// nullability, the type a rule set, and the shard merge of its table (of
// `shards` tables).
std::vector<std::string> MappingNotes(const Column& column, const MappedColumn& mapped,
                                      size_t shards);
// Whether MappingNotes has any note, without writing them.
inline bool HasMappingNotes(const MappedColumn& mapped, size_t shards) {
  return !mapped.typeRule.empty() || mapped.changes != 0 || shards > 1;
}

// What the selection made of `table` that a person must see on each of its
// columns: the partitions folded into it, and what change capture cannot
// see of it.
std::vector<std::string> TableNotes(const TableColumns& table);

// The report in RFC 4180 form (CRLF line ends, fields quoted when they hold
// a comma, a quote or a line break): a header row, then the columns table by
// table in rule order, each table's columns in source order. It grows part
// by part as the selection is mapped.
class MappingReport {
 public:
  static constexpr std::string_view kFileName = "mapping-report.csv";

  // The header alone; holds `traits`.
  explicit MappingReport(const SourceTraits& traits);
  // Adds the rows of the columns of `part`, the next part of the selection.
  void Add(const MappedSelection& part);
  const std::string& Text() const { return text_; }

 private:
  const SourceTraits& traits_;
  std::string text_;
};

}  // namespace cddl
