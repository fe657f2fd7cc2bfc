/*
 * Builds the mapping report as one CSV string. Csv walks the rules and their tables, has
 * Corvane::MapTable build each table as its CREATE TABLE would, and writes a row per source column
 * with the notes of MappingNotes. The generator gets the same ColumnMapping that maps left-out
 * columns here, so both kinds of row follow the same type rules.
 */
#include "convert/mapping_report.h"

#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>

#include "common/csv.h"
#include "convert/base.h"
#include "convert/corvane.h"

namespace cddl {
namespace {

using csv::AppendField;

}  // namespace

// Config and provider are held by reference and must outlive the report.
MappingReport::MappingReport(const Config& config, IDBSourceProvider& provider, const Time& now,
                             std::shared_ptr<const ColumnMapping> mapping)
    : config_(config),
      provider_(provider),
      now_(now),
      mapping_(mapping ? std::move(mapping) : std::make_shared<ColumnMapping>(config, provider)) {}

std::string MappingReport::Csv() const {
  std::string out =
      "rule,source_database,source_schema,source_table,target_table,column,source_type,"
      "target_type,flink_type,key_role,note\r\n";
  // Without the Flink bit the flink_type field stays empty and no note speaks of Flink.
  bool flink = (provider_.ResultConventers() & kFlinkConverter) != 0;
  Corvane corvane(config_, provider_, now_, mapping_);
  for (const RuledTables& ruled : provider_.GetRuledTablesMap()) {
    for (const TableColumns& entry : ruled.Tables) {
      const Table& table = *entry.Table;
      MappedTable mapped = corvane.MapTable(ruled, entry);
      // The set holds views into mapped.keyColumns, so `mapped` must stay alive and unchanged
      // while it is used.
      std::unordered_set<std::string_view> keyNames(mapped.keyColumns.begin(),
                                                    mapped.keyColumns.end());
      std::string target = table.TABLE_CATALOG + "." + mapped.name;
      // The statement's columns, for the report's source order.
      std::unordered_map<const Column*, const MappedColumn*> lineOf;
      // Keyed by the record's address, not its name, so two columns of the same name stay apart.
      for (size_t i = 0; i < mapped.columns.size(); ++i)
        lineOf.emplace(mapped.sourceColumns[i], &mapped.columns[i]);
      for (const Column* source : entry.Columns) {
        const Column& column = *source;
        // A column the statement leaves out (a second column of a key
        // column's name) is mapped on its own.
        MappedColumn own;
        auto found = lineOf.find(source);
        // Both branches are lvalues, so the reference binds without a copy; `own` is declared
        // outside the expression to live as long as `line`.
        const MappedColumn& line =
            found != lineOf.end() ? *found->second : (own = mapping_->Map(entry, column));
        std::vector<std::string> notes = MappingNotes(column, line, entry.Shards, flink);

        // The eleven fields must keep the order of the header above.
        AppendField(out, ruled.Rule->Seq);
        AppendField(out, table.TABLE_CATALOG);
        AppendField(out, table.TABLE_SCHEMA);
        AppendField(out, table.TABLE_NAME);
        AppendField(out, target);
        AppendField(out, column.COLUMN_NAME);
        AppendField(out, SourceType(column));
        AppendField(out, ShownType(line));
        AppendField(out, flink ? std::string_view(line.flinkType) : "");
        // Matched by name, so a left-out column that shares a key column's name shows the key
        // model too.
        AppendField(out, keyNames.contains(column.COLUMN_NAME) ? mapped.keyModel : "");
        AppendField(out, fmt::format("{}", fmt::join(notes, "; ")), true);
      }
    }
  }
  return out;
}

}  // namespace cddl
