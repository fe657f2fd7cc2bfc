/*
 * Renders what a run would build as tab-separated text and writes no files. Each selected table
 * goes through Corvane::MapTable, the same step the mapping report uses, so its errors surface
 * here as well. While walking the tables the function collects the rules it met and a running
 * count, which the "# " lines at the end then draw on.
 */
#include "convert/preview.h"

#include <fmt/format.h>

#include <iterator>
#include <unordered_set>

#include "convert/corvane.h"

namespace cddl {
namespace {

std::string Triple(const Table& table) {
  return fmt::format("{}.{}.{}", table.TABLE_CATALOG, table.TABLE_SCHEMA, table.TABLE_NAME);
}

// Tabs and line breaks of names and configured texts would break the
// line: they are shown as blanks.
std::string Cell(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

}  // namespace

std::string ListSelection(const Config& config, IDBSourceProvider& provider, const Time& now,
                          std::shared_ptr<const ColumnMapping> mapping) {
  std::string out =
      "rule\tsource\ttarget_table\tkey\tdistributed_by\tbuckets\tpartitioning\tcolumns\tnotes\n";
  auto it = std::back_inserter(out);
  bool flink = (provider.ResultConventers() & kFlinkConverter) != 0;
  Corvane corvane(config, provider, now, mapping);
  // Holds addresses, which the loop over config.TableRules compares with its own; this works only
  // while the provider's rules point into that same list.
  std::unordered_set<const TableRule*> selecting;
  size_t selected = 0;
  for (const RuledTables& ruled : provider.GetRuledTablesMap()) {
    selecting.insert(ruled.Rule);
    for (const TableColumns& table : ruled.Tables) {
      // Counts source tables, not lines: one line merged from 8 shards adds 8, which keeps the
      // total comparable with the tables read.
      selected += table.Shards;
      MappedTable mapped = corvane.MapTable(ruled, table);
      // A first shard marks a merged table, and the last shard is then read without a test, so the
      // two must be set together.
      std::string source =
          table.FirstShard != nullptr
              ? fmt::format("{} shards: {} .. {}", table.Shards, Triple(*table.FirstShard),
                            Triple(*table.LastShard))
              : Triple(*table.Table);
      std::string partitioning =
          mapped.partitionColumn.empty()
              ? "none"
              : fmt::format("{}, {} ranges", mapped.partitionColumn, mapped.partitionCount);
      // Counts columns with at least one note, not the notes. In a table merged from several
      // shards every column has the merge note, so all its mapped columns count.
      size_t changed = 0;
      for (size_t i = 0; i < mapped.columns.size(); ++i)
        if (!MappingNotes(*mapped.sourceColumns[i], mapped.columns[i], table.Shards, flink)
                 .empty())
          ++changed;
      // Cell wraps the texts that come from names or configuration, since one stray tab would
      // shift the fields after it.
      fmt::format_to(it, "{}\t{}\t{}.{}\t{}({})\t{}\t{}\t{}\t{}\t{}\n", Cell(ruled.Rule->Seq),
                     Cell(source), Cell(mapped.database), Cell(mapped.name), mapped.keyModel,
                     Cell(mapped.keyList), Cell(mapped.distributedBy), mapped.buckets,
                     Cell(partitioning), table.Columns.size(), changed);
    }
  }
  for (const TableRule& rule : config.TableRules)
    if (!selecting.contains(&rule))
      fmt::format_to(it, "# [table-rule.{}] selects no table\n", Cell(rule.Seq));
  const SelectionSummary& summary = provider.Summary();
  // The last rule of an overlap is named as the one that takes the table, so the list must not be
  // empty.
  for (const RuleOverlap& overlap : summary.overlaps)
    fmt::format_to(it, "# {} is matched by rules {}; rule {} takes it\n", Cell(overlap.table),
                   Cell(fmt::format("{}", fmt::join(overlap.rules, ", "))),
                   Cell(overlap.rules.back()));
  fmt::format_to(it, "# tables read: {}, selected: {}\n", summary.tablesRead, selected);
  return out;
}

}  // namespace cddl
