/*
 * Makes the CREATE DATABASE and CREATE TABLE statements of one source table at a time. MapTable
 * settles columns, key, partitions, buckets and properties in a MappedTable, and CreateStatement
 * writes that out as text. The source table's size and age lead to a partition unit and a size
 * estimate, and the estimate to the default bucket count. A table with a usable key takes its key
 * model from the source's traits and is not partitioned; one without gets a duplicate key and may
 * be partitioned.
 */
#include "convert/corvane.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/error.h"
#include "convert/render.h"

namespace cddl {
namespace {

constexpr int64_t kGiB = int64_t{1} << 30;
constexpr int64_t kSecondsPerDay = 86400;

bool IsDateType(std::string_view type) {
  return type == "date" || type == "datetime" || type == "timestamp";
}

// The leading columns that make a keyless table's default duplicate key
// and hash distribution.
constexpr size_t kLeadingKeyColumns = 3;

std::vector<std::string> LeadingColumnNames(const std::vector<const Column*>& columns) {
  std::vector<std::string> names;
  for (size_t i = 0; i < std::min(columns.size(), kLeadingKeyColumns); ++i)
    names.push_back(columns[i]->COLUMN_NAME);
  return names;
}

// The names in a configured list such as "`a`, b": split at the commas
// outside backquotes, blanks around each name dropped, backquotes undone.
std::vector<std::string> ConfiguredNames(std::string_view list) {
  std::vector<std::string> names;
  std::string name;
  // `any` tells an empty entry from a quoted empty name, so blanks between two commas give
  // nothing. The doubled backquote in "`a``b`" stands for one, giving the name a`b.
  bool quoted = false, any = false;
  for (size_t i = 0; i < list.size(); ++i) {
    char c = list[i];
    if (c == '`') {
      if (quoted && i + 1 < list.size() && list[i + 1] == '`') {
        name += '`';
        ++i;
      } else {
        quoted = !quoted;
      }
      any = true;
    } else if (c == ',' && !quoted) {
      if (any) names.push_back(std::move(name));
      name.clear();
      any = false;
    } else if (quoted || (c != ' ' && c != '\t')) {
      name += c;
      any = true;
    }
  }
  if (any) names.push_back(std::move(name));
  return names;
}

}  // namespace

// Gives one bucket below 1 GiB, one per started GiB while the size is under 1 GiB per node, and
// from there a multiple of the node count. With 10 nodes, 2.5 GiB gives 3 buckets and 25 GiB gives
// ceil(2.5) * 10 = 30.
int64_t Corvane::calculateBuckets(int64_t size) const {
  int64_t nodes = std::max<int64_t>(config.BENum, 1);
  if (size < kGiB) return 1;
  double gib = static_cast<double>(size) / static_cast<double>(kGiB);
  if (size < nodes * kGiB) return static_cast<int64_t>(std::ceil(gib));
  return static_cast<int64_t>(std::ceil(gib / static_cast<double>(nodes))) *
         nodes;
}

// Picks the unit by average daily growth: over 10 GiB gives day partitions, over 1 GiB month
// partitions, anything else year partitions. 300 GiB over 100 days is 3 GiB daily, hence month
// partitions estimated at 90 GiB each.
PartitionPlan Corvane::calculatePartitions(int64_t dataSize,
                                           const Time& created) const {
  // Started days count in full, so 36 hours make 2 days; an age of 0 becomes 1 to keep the
  // division below defined.
  int64_t ageDays = static_cast<int64_t>(std::ceil(
      static_cast<double>(now_.unix - created.unix) / kSecondsPerDay));
  if (ageDays == 0) ageDays = 1;
  int64_t daily = dataSize / ageDays;

  enum class Unit { Day, Month, Year } unit;
  PartitionPlan plan;
  if (daily > 10 * kGiB) {
    unit = Unit::Day;
    plan.sizeEstimate = daily;
  } else if (daily > kGiB) {
    unit = Unit::Month;
    plan.sizeEstimate = daily * 30;
  } else {
    unit = Unit::Year;
    plan.sizeEstimate = daily * 365;
  }
  // Below 100 GiB the plan has no ranges or dynamic properties, but its size estimate still stands
  // and feeds the bucket count.
  if (dataSize < 100 * kGiB) return plan;

  // The start in the creation time's own zone, the end in the local zone.
  CivilTime start = created.Civil();
  CivilTime today = now_.Civil();
  std::string_view unitName, interval;
  std::string from, to;
  switch (unit) {
    case Unit::Day:
      unitName = "DAY";
      interval = "day";
      from = FormatDate(start);
      // The end is tomorrow, so that today has a partition: from March 1 with today March 4, the
      // end is March 5 and the count 4.
      to = FormatDate(Time{now_.unix + kSecondsPerDay, now_.offset}.Civil());
      plan.rangeCount = DaysFromCivil(today.year, today.month, today.day) + 1 -
                        DaysFromCivil(start.year, start.month, start.day);
      break;
    case Unit::Month: {
      unitName = "MONTH";
      interval = "month";
      from = fmt::format("{:04d}-{:02d}-01", start.year, start.month);
      // A day the next month lacks runs on into the month after.
      CivilTime next = CivilFromSeconds(
          DaysFromCivil(today.year, today.month + 1, today.day) *
          kSecondsPerDay);
      to = fmt::format("{:04d}-{:02d}-01", next.year, next.month);
      // Counting in months carries across years: from November 2023 with today in mid-February
      // 2024, the end is March 2024 and the count 4.
      plan.rangeCount = (next.year * 12 + next.month) - (start.year * 12 + start.month);
      break;
    }
    case Unit::Year:
      unitName = "YEAR";
      interval = "year";
      from = fmt::format("{:04d}-01-01", start.year);
      to = fmt::format("{:04d}-01-01", today.year + 1);
      plan.rangeCount = today.year + 1 - start.year;
      break;
  }
  plan.dynamicProperties = {
      {"dynamic_partition.enable", "true"},
      {"dynamic_partition.time_unit", std::string(unitName)},
      {"dynamic_partition.end", "3"},
      {"dynamic_partition.prefix", "auto_gen_p_"},
  };
  plan.ranges = fmt::format(
      "  START (\"{}\") END (\"{}\") EVERY (INTERVAL 1 {})", from, to, interval);
  return plan;
}

// Works in order of dependency: the key fixes the column order, that order fixes the default
// partition column and the leading key columns, and the partition plan fixes the default buckets.
// The result points to `ruled` and `table`, which must outlive it.
MappedTable Corvane::MapTable(const RuledTables& ruled, const TableColumns& table) const {
  const TableRule& rule = *ruled.Rule;
  const Table& source = *table.Table;
  MappedTable mapped{.ruled = &ruled,
                     .source = &table,
                     .database = source.TABLE_CATALOG,
                     .name = targetTableName(ruled, source)};

  KeySelection key = generatorKey(table, kCorvaneConverter);
  bool keyed = !key.keyNames.empty();
  mapped.columns.reserve(key.columns.size());
  // Mapped before key.columns is moved away, so both lists have the same order and length.
  for (const Column* column : key.columns) mapped.columns.push_back(mapping->Map(table, *column));
  mapped.sourceColumns = std::move(key.columns);

  // A configured key is SQL of the user's, written as it stands. A name
  // from the catalog is a name: quoted unless plain, so that a blank or a
  // parenthesis in it cannot change the statement.
  std::string partitionColumn = rule.PartitionKey;
  if (partitionColumn.empty()) {
    for (const Column* column : mapped.sourceColumns)
      if (IsDateType(column->DATA_TYPE)) {
        const std::string& name = column->COLUMN_NAME;
        partitionColumn = IsPlainName(name) ? name : QuoteName(name);
        break;
      }
  }

  std::string hashColumns;
  if (keyed) {
    mapped.keyModel = traits.KeyModel(source.ENGINE);
    mapped.keyColumns = std::move(key.keyNames);
    hashColumns = joinKeyNames(mapped.keyColumns);
    mapped.keyList = hashColumns;
  } else {
    mapped.keyModel = "DUPLICATE KEY";
    mapped.keyColumns = LeadingColumnNames(mapped.sourceColumns);
    hashColumns = joinKeyNames(mapped.keyColumns);
    if (rule.DuplicateKeys.empty()) {
      mapped.keyList = hashColumns;
    } else {
      mapped.keyList = rule.DuplicateKeys;
      mapped.keyColumns = ConfiguredNames(rule.DuplicateKeys);
    }
  }
  mapped.distributedBy = rule.DistributedBy.empty() ? hashColumns : rule.DistributedBy;
  // Needs keyColumns in its final form, so it follows the choice of key.
  refuseKeylessKeyTypes(mapped);

  PartitionPlan plan = calculatePartitions(
      static_cast<int64_t>(source.DATA_LENGTH), source.CREATE_TIME);
  // A configured partition list is used under the same conditions as a planned one: no key, a
  // partition column and a plan with ranges.
  if (!keyed && !partitionColumn.empty() && !plan.ranges.empty()) {
    mapped.partitionColumn = std::move(partitionColumn);
    if (rule.Partitions.empty()) {
      mapped.partitionRanges = plan.ranges;
      mapped.partitionCount = plan.rangeCount;
    } else {
      mapped.partitionRanges = rule.Partitions;
      mapped.partitionCount = std::count(rule.Partitions.begin(), rule.Partitions.end(), '\n') + 1;
    }
  }

  // A positive count in the rule wins; otherwise the estimate for one partition decides. Planned
  // dynamic partitions take the same number below.
  mapped.buckets = rule.Buckets > 0 ? rule.Buckets : calculateBuckets(plan.sizeEstimate);

  mapped.properties = rule.Properties;
  // A rule that sets its own time unit keeps its own dynamic partitioning.
  if (!keyed && !mapped.properties.contains("dynamic_partition.time_unit") &&
      !plan.dynamicProperties.empty()) {
    for (auto& [name, value] : plan.dynamicProperties)
      mapped.properties[name] = std::move(value);
    mapped.properties["dynamic_partition.buckets"] = std::to_string(mapped.buckets);
  }
  return mapped;
}

// Checks only types that a type rule has set, and throws at the first key column whose type cannot
// serve in a key. Columns outside the key may have such a type.
void Corvane::refuseKeylessKeyTypes(const MappedTable& table) {
  for (const MappedColumn& column : table.columns) {
    if (column.typeRule.empty() || KeyCapable(column.type)) continue;
    if (std::find(table.keyColumns.begin(), table.keyColumns.end(), column.name) ==
        table.keyColumns.end())
      continue;
    throw Error(fmt::format(
        "[type-rule.{}] gives column {} of table {}.{} the type {}, which a key column cannot "
        "have: narrow the rule's patterns or choose another type",
        column.typeRule, QuoteName(column.name), QuoteName(table.database), QuoteName(table.name),
        column.type));
  }
}

// `name` is written in place of table.name, so one mapping can serve a table of another name. The
// key, partition and distribution texts go in as they stand and must already be valid SQL.
std::string Corvane::CreateStatement(const MappedTable& table, std::string_view name) {
  // The statement grows in place from its head on.
  std::string statement;
  statement.reserve(1024 + 128 * table.columns.size());
  // The iterator appends to the string and keeps no position, so it can be mixed with += below.
  auto it = std::back_inserter(statement);
  fmt::format_to(it, "CREATE TABLE IF NOT EXISTS {}.{} (\n", QuoteName(table.database),
                 QuoteName(name));
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) statement += ",\n";
    AppendCorvaneColumnLine(statement, table.columns[i]);
  }
  statement += "\n) ENGINE=olap\n";
  fmt::format_to(it, "{}({})\n", table.keyModel, table.keyList);
  fmt::format_to(it, "COMMENT \"{}\"\n", encodeComment(table.source->Table->TABLE_COMMENT));
  if (!table.partitionColumn.empty())
    fmt::format_to(it, "PARTITION BY RANGE ({}) (\n{}\n)\n", table.partitionColumn,
                   table.partitionRanges);
  fmt::format_to(it, "DISTRIBUTED BY HASH({}) BUCKETS {}\n", table.distributedBy, table.buckets);
  fmt::format_to(it, "PROPERTIES (\n{}\n)", formatProperties(table.properties));
  return statement;
}

void Corvane::convertTable(const RuledTables& ruled, const TableColumns& table,
                           StatementLists& out) {
  const Table& source = *table.Table;
  // Given again for each table of a database; AddDatabase drops the repeats.
  out.AddDatabase(
      fmt::format("CREATE DATABASE IF NOT EXISTS {}", QuoteName(source.TABLE_CATALOG)));
  MappedTable mapped = MapTable(ruled, table);
  VLOG(2) << fmt::format("{}.{}: {}({})", source.TABLE_CATALOG, source.TABLE_NAME,
                         mapped.keyModel, mapped.keyList);
  out.Add(CreateStatement(mapped, mapped.name));
}

}  // namespace cddl
