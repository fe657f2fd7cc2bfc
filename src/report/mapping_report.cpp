/*
 * Builds the mapping report as CSV text in memory. The constructor writes the header, and each Add
 * call appends the rows of one part, so parts appear in the order they are added. For each column,
 * Add joins the notes of MappingNotes with those of TableNotes, which are worked out once per
 * table and repeated on its columns. MappingNotes words the change flags set during mapping.
 */
#include "report/mapping_report.h"

#include <fmt/format.h>

#include <unordered_set>

#include "common/csv.h"
#include "common/text.h"

namespace cddl {

std::string ShownType(const MappedColumn& column) {
  // Cuts at the first two adjacent blanks, so "BIGINT  x" gives "BIGINT". Without them find
  // returns npos and substr keeps the whole text.
  std::string_view type = column.type;
  return std::string(TrimBlanks(type.substr(0, type.find("  "))));
}

std::vector<std::string> MappingNotes(const Column& column, const MappedColumn& mapped,
                                      size_t shards) {
  std::string type = ShownType(mapped);
  auto changed = [&](MappingChange change) { return (mapped.changes & change) != 0; };
  // Notes keep the order of the tests below. HasMappingNotes accepts any non-zero change flag, so
  // a flag without a branch here would be counted by the preview but leave no text in the report.
  std::vector<std::string> notes;
  if (!mapped.typeRule.empty())
    notes.push_back(fmt::format("type set by [type-rule.{}]", mapped.typeRule));
  if (changed(kTypeFellBack)) notes.push_back("type fell back to STRING");
  if (changed(kFlinkTypeFellBack)) notes.push_back("Flink type fell back to STRING");
  if (changed(kNoSourcePrecision))
    notes.push_back(fmt::format("no precision at the source, fixed at {}", type));
  // decimal is dereferenced unchecked here and for kScaleCut, so a mapping that sets either flag
  // must also fill it in.
  if (changed(kPrecisionClamped))
    notes.push_back(fmt::format("precision clamped from {} to {}", column.NUMERIC_PRECISION,
                                mapped.decimal->precision));
  if (changed(kScaleCut))
    notes.push_back(
        fmt::format("scale cut from {} to {}", column.NUMERIC_SCALE, mapped.decimal->scale));
  if (changed(kUnsignedWidened)) notes.push_back(fmt::format("unsigned widened to {}", type));
  if (changed(kDefaultDropped))
    notes.push_back(fmt::format("default {} dropped", *column.COLUMN_DEFAULT));
  if (changed(kDefaultRewritten))
    notes.push_back(fmt::format("default rewritten from {} to \"{}\"", *column.COLUMN_DEFAULT,
                                mapped.defaultValue->value));
  // mapped.nullable is the new state, so the old clause is its opposite: true gives "from NOT NULL
  // to NULL".
  if (changed(kNullabilityChanged))
    notes.push_back(fmt::format("NULL clause changed from {} to {}",
                                mapped.nullable ? "NOT NULL" : "NULL",
                                mapped.nullable ? "NULL" : "NOT NULL"));
  if (shards > 1) notes.push_back(fmt::format("shard merged from {} tables", shards));
  return notes;
}

std::vector<std::string> TableNotes(const TableColumns& table) {
  std::vector<std::string> notes;
  if (!table.Partitions.empty())
    notes.push_back(
        fmt::format("partitioned table: {} partitions folded in", table.Partitions.size()));
  for (std::string& note : UncapturedNotes(table)) notes.push_back(std::move(note));
  return notes;
}

// The header names must match the order of the AppendField calls in Add. The traits are kept by
// reference and must outlive the report.
MappingReport::MappingReport(const SourceTraits& traits)
    : traits_(traits),
      text_("rule,source_database,source_schema,source_table,target_table,column,source_type,"
            "target_type,flink_type,key_role,note\r\n") {}

void MappingReport::Add(const MappedSelection& part) {
  using csv::AppendField;
  std::string& out = text_;
  bool flink = (traits_.converters & kFlinkConverter) != 0;
  for (const MappedRule& rule : part) {
    for (const MappedTable& mapped : rule.tables) {
      const TableColumns& entry = *mapped.source;
      // For merged shards this is the merged table, so the source cells show the shared names.
      const Table& table = *entry.Table;
      std::unordered_set<std::string_view> keyNames(mapped.keyColumns.begin(),
                                                    mapped.keyColumns.end());
      std::string target = mapped.database + "." + mapped.name;
      std::vector<std::string> tableNotes = TableNotes(entry);
      for (size_t i = 0; i < entry.Columns.size(); ++i) {
        const Column& column = *entry.Columns[i];
        // mapped.columns runs parallel to entry.Columns, so one index serves both.
        const MappedColumn& line = mapped.columns[i];
        std::vector<std::string> notes = MappingNotes(column, line, entry.Shards);
        notes.insert(notes.end(), tableNotes.begin(), tableNotes.end());
        AppendField(out, rule.ruled->Rule->Seq);
        AppendField(out, table.TABLE_CATALOG);
        AppendField(out, table.TABLE_SCHEMA);
        AppendField(out, table.TABLE_NAME);
        AppendField(out, target);
        AppendField(out, column.COLUMN_NAME);
        AppendField(out, SourceType(column));
        AppendField(out, ShownType(line));
        AppendField(out, flink ? std::string_view(line.flinkType) : "");
        AppendField(out, keyNames.contains(column.COLUMN_NAME) ? mapped.keyModel : "");
        AppendField(out, fmt::format("{}", fmt::join(notes, "; ")), true);
      }
    }
  }
}

}  // namespace cddl
