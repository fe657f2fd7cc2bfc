/*
 * Renders a mapped table as Corvane SQL. Small functions each turn one part of the mapping into
 * clause text, and CreateStatement joins those texts with the column lines in a fixed clause
 * order. convertTable hands over the CREATE DATABASE first and then the CREATE TABLE under the
 * table's mapped name. Nothing is kept between calls, so the output depends on the arguments
 * alone.
 */
#include "render/corvane.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include <iterator>

#include "render/columns.h"

namespace cddl {

std::string KeyList(const MappedTable& table) {
  return table.configuredKey.empty() ? joinKeyNames(table.keyColumns) : table.configuredKey;
}

std::string KeyClause(const MappedTable& table) {
  return fmt::format("{}({})", table.keyModel, KeyList(table));
}

std::string DistributionList(const MappedTable& table) {
  return table.configuredDistribution.empty() ? joinKeyNames(table.distribution)
                                              : table.configuredDistribution;
}

std::string PartitionColumnText(const MappedTable& table) {
  if (!table.partitionColumn) return {};
  // A configured key is SQL of the user's, written as it stands. A name
  // from the catalog is a name: quoted unless plain, so that a blank or a
  // parenthesis in it cannot change the statement.
  const std::string& name = *table.partitionColumn;
  return table.partitionColumnConfigured || IsPlainName(name) ? name : QuoteName(name);
}

std::string PartitionRangesText(const MappedTable& table) {
  if (!table.partitionColumn) return {};
  // Without planned ranges the configured text becomes the body unchanged. With them, a from of
  // 2024-01-01, a to of 2024-02-01 and an interval of DAY give START ("2024-01-01") END
  // ("2024-02-01") EVERY (INTERVAL 1 DAY).
  if (!table.plannedRanges) return table.configuredRanges;
  const PlannedRanges& ranges = *table.plannedRanges;
  return fmt::format("  START (\"{}\") END (\"{}\") EVERY (INTERVAL 1 {})", ranges.from,
                     ranges.to, ranges.interval);
}

std::string Corvane::CreateStatement(const MappedTable& table, std::string_view name) {
  // The statement grows in place from its head on.
  std::string statement;
  // A size estimate, not a limit: ten columns reserve 2304 bytes, and a longer statement still
  // grows.
  statement.reserve(1024 + 128 * table.columns.size());
  // The inserter appends at the string's current end, so it stays usable after the += and the
  // column helper below have lengthened or reallocated the string.
  auto it = std::back_inserter(statement);
  fmt::format_to(it, "CREATE TABLE IF NOT EXISTS {}.{} (\n", QuoteName(table.database),
                 QuoteName(name));
  appendCorvaneColumnLines(statement, table, table.keys.corvane.columns);
  statement += "\n) ENGINE=olap\n";
  fmt::format_to(it, "{}\n", KeyClause(table));
  fmt::format_to(it, "COMMENT \"{}\"\n", encodeComment(table.source->Table->TABLE_COMMENT));
  // The whole clause is left out without a partition column, so the empty texts the two helpers
  // return in that case never reach the statement.
  if (table.partitionColumn)
    fmt::format_to(it, "PARTITION BY RANGE ({}) (\n{}\n)\n", PartitionColumnText(table),
                   PartitionRangesText(table));
  fmt::format_to(it, "DISTRIBUTED BY HASH({}) BUCKETS {}\n", DistributionList(table),
                 table.buckets);
  fmt::format_to(it, "PROPERTIES (\n{}\n)", formatProperties(table.properties));
  return statement;
}

void Corvane::convertTable(const MappedTable& table, StatementLists& out) {
  const Table& source = *table.source->Table;
  out.AddDatabase(fmt::format("CREATE DATABASE IF NOT EXISTS {}", QuoteName(table.database)));
  VLOG(2) << fmt::format("{}.{}: {}", source.TABLE_CATALOG, source.TABLE_NAME, KeyClause(table));
  out.Add(CreateStatement(table, table.name));
}

}  // namespace cddl
