/*
 * Renders the preview in one pass over the mapped selection, then appends the remarks that begin
 * with "# ". While writing a line per table, the pass also collects the rules that selected
 * something, the count of source tables and the change capture remarks. These are written out
 * after the loop, which keeps the table lines together. The remarks follow in a fixed order: idle
 * rules, overlaps, capture gaps, totals.
 */
#include "report/preview.h"

#include <fmt/format.h>

#include <iterator>
#include <unordered_set>

#include "render/corvane.h"
#include "report/mapping_report.h"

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

std::string ListSelection(const Config& config, const MappedSelection& selection,
                          const SelectionSummary& summary) {
  std::string out =
      "rule\tsource\ttarget_table\tkey\tdistributed_by\tbuckets\tpartitioning\tcolumns\tnotes\n";
  auto it = std::back_inserter(out);
  // Holds rule addresses, compared below with those in config.TableRules, so config must be the
  // very object the selection was made from. With a copy, every rule would be listed as selecting
  // no table.
  std::unordered_set<const TableRule*> selecting;
  size_t selected = 0;
  std::vector<std::string> uncaptured;
  for (const MappedRule& rule : selection) {
    selecting.insert(rule.ruled->Rule);
    for (const MappedTable& mapped : rule.tables) {
      const TableColumns& table = *mapped.source;
      // Counts source tables, not output lines: 4 merged shards add 4, and an entry with Shards 1
      // and 3 partitions also adds 4.
      selected += table.Shards + table.Partitions.size();
      std::string source =
          table.ShardTables.empty()
              ? Triple(*table.Table)
              : fmt::format("{} shards: {} .. {}", table.Shards, Triple(*table.ShardTables.front()),
                            Triple(*table.ShardTables.back()));
      if (!table.Partitions.empty())
        source += fmt::format(" ({} partitions)", table.Partitions.size());
      for (const std::string& note : UncapturedNotes(table))
        uncaptured.push_back(fmt::format("# {}: {}\n", Cell(Triple(*table.Table)), Cell(note)));
      // Whether TableNotes has a note for it, without writing them.
      bool tableNoted = !table.Partitions.empty() || !Captured(table);
      std::string partitioning =
          mapped.partitionColumn
              ? fmt::format("{}, {} ranges", PartitionColumnText(mapped), mapped.partitionCount)
              : "none";
      // The columns the statement writes whose mapping changed something.
      size_t changed = 0;
      // A note on the table applies to each of its columns, so 12 written columns then count as 12
      // even if no mapping changed.
      for (uint32_t i : mapped.keys.corvane.columns)
        if (tableNoted || HasMappingNotes(mapped.columns[i], table.Shards)) ++changed;
      fmt::format_to(it, "{}\t{}\t{}.{}\t{}\t{}\t{}\t{}\t{}\t{}\n", Cell(rule.ruled->Rule->Seq),
                     Cell(source), Cell(mapped.database), Cell(mapped.name),
                     Cell(KeyClause(mapped)), Cell(DistributionList(mapped)), mapped.buckets,
                     Cell(partitioning), table.Columns.size(), changed);
    }
  }
  for (const TableRule& rule : config.TableRules)
    if (!selecting.contains(&rule))
      fmt::format_to(it, "# [table-rule.{}] selects no table\n", Cell(rule.Seq));
  // NoteOverlap puts the winning rule last, so back() is the one that takes the table: rules 1, 2,
  // 5 end in "rule 5 takes it".
  for (const RuleOverlap& overlap : summary.overlaps)
    fmt::format_to(it, "# {} is matched by rules {}; rule {} takes it\n", Cell(overlap.table),
                   Cell(fmt::format("{}", fmt::join(overlap.rules, ", "))),
                   Cell(overlap.rules.back()));
  for (const std::string& line : uncaptured) out += line;
  fmt::format_to(it, "# tables read: {}, selected: {}\n", summary.tablesRead, selected);
  return out;
}

}  // namespace cddl
