#include "convert/corvane.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace cddl {
namespace {

constexpr int64_t kGiB = int64_t{1} << 30;
constexpr int64_t kSecondsPerDay = 86400;

bool IsDateType(std::string_view type) {
  return type == "date" || type == "datetime" || type == "timestamp";
}

// The key model clause of a table with key columns.
std::string KeyClause(DBSourceType source, const std::string& engine,
                      const std::string& keyNames) {
  return fmt::format("{}({})\n", KeyModel(source, engine), keyNames);
}

// The leading columns that make a keyless table's default duplicate key
// and hash distribution.
constexpr size_t kLeadingKeyColumns = 3;

std::vector<std::string> LeadingColumnNames(const std::vector<Column*>& columns) {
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

std::vector<std::string> CorvaneKeyColumns(const TableRule& rule, const KeySelection& key,
                                           const std::vector<Column*>& columns) {
  if (!key.keyNames.empty()) return key.keyNames;
  if (!rule.DuplicateKeys.empty()) return ConfiguredNames(rule.DuplicateKeys);
  return LeadingColumnNames(columns);
}

std::string_view KeyModel(DBSourceType source, const std::string& engine) {
  // Sources whose keys do not make rows unique keep duplicates, and a
  // summing table aggregates.
  if (source == DBSourceType::Hive ||
      (source == DBSourceType::ClickHouse && engine == "MergeTree"))
    return "DUPLICATE KEY";
  if (source == DBSourceType::ClickHouse && engine == "SummingMergeTree")
    return "AGGREGATE KEY";
  return "PRIMARY KEY";
}

int64_t Corvane::calculateBuckets(int64_t size) const {
  int64_t nodes = std::max<int64_t>(config.BENum, 1);
  if (size < kGiB) return 1;
  double gib = static_cast<double>(size) / static_cast<double>(kGiB);
  if (size < nodes * kGiB) return static_cast<int64_t>(std::ceil(gib));
  return static_cast<int64_t>(std::ceil(gib / static_cast<double>(nodes))) *
         nodes;
}

PartitionPlan Corvane::calculatePartitions(int64_t dataSize,
                                           const Time& created) const {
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
      to = FormatDate(Time{now_.unix + kSecondsPerDay, now_.offset}.Civil());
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
      break;
    }
    case Unit::Year:
      unitName = "YEAR";
      interval = "year";
      from = fmt::format("{:04d}-01-01", start.year);
      to = fmt::format("{:04d}-01-01", today.year + 1);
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

void Corvane::convertTable(const TableRule& rule, TableColumns& table,
                           StatementLists& out) {
  const Table& source = *table.Table;
  const std::string& database = source.TABLE_CATALOG;
  out.AddDatabase(
      fmt::format("CREATE DATABASE IF NOT EXISTS {}", QuoteName(database)));

  KeySelection key = selectPrimaryOrUniqueKey(table);
  bool keyed = !key.keyNames.empty();
  // The statement grows in place from its head on; the other pieces
  // follow once the column lines are in.
  std::string statement;
  statement.reserve(statementCapacity(table));
  auto it = std::back_inserter(statement);
  fmt::format_to(it, "CREATE TABLE IF NOT EXISTS {}.{} (\n", QuoteName(database),
                 QuoteName(targetTableName(rule, source)));
  appendCorvaneColumnLines(statement, table);

  // A configured key is SQL of the user's, written as it stands. A name
  // from the catalog is a name: quoted unless plain, so that a blank or a
  // parenthesis in it cannot change the statement.
  std::string partitionColumn = rule.PartitionKey;
  if (partitionColumn.empty()) {
    for (const Column* column : table.Columns)
      if (IsDateType(column->DATA_TYPE)) {
        const std::string& name = column->COLUMN_NAME;
        partitionColumn = IsPlainName(name) ? name : QuoteName(name);
        break;
      }
  }

  std::string keyClause, hashColumns;
  if (keyed) {
    hashColumns = joinKeyNames(key.keyNames);
    keyClause = KeyClause(config.DBType, source.ENGINE, hashColumns);
  } else {
    hashColumns = joinKeyNames(LeadingColumnNames(table.Columns));
    keyClause = fmt::format(
        "DUPLICATE KEY({})\n",
        rule.DuplicateKeys.empty() ? hashColumns : rule.DuplicateKeys);
  }

  VLOG(2) << fmt::format("{}.{}: {}", source.TABLE_CATALOG, source.TABLE_NAME,
                         keyClause.substr(0, keyClause.size() - 1));

  PartitionPlan plan = calculatePartitions(
      static_cast<int64_t>(source.DATA_LENGTH), source.CREATE_TIME);

  std::string partitionClause;
  if (!keyed && !partitionColumn.empty() && !plan.ranges.empty())
    partitionClause = fmt::format(
        "PARTITION BY RANGE ({}) (\n{}\n)\n", partitionColumn,
        rule.Partitions.empty() ? plan.ranges : rule.Partitions);

  int64_t buckets =
      rule.Buckets > 0 ? rule.Buckets : calculateBuckets(plan.sizeEstimate);

  PropertyMap properties = rule.Properties;
  // A rule that sets its own time unit keeps its own dynamic partitioning.
  if (!keyed && !properties.contains("dynamic_partition.time_unit") &&
      !plan.dynamicProperties.empty()) {
    for (auto& [name, value] : plan.dynamicProperties)
      properties[name] = std::move(value);
    properties["dynamic_partition.buckets"] = std::to_string(buckets);
  }

  statement += "\n) ENGINE=olap\n";
  statement += keyClause;
  fmt::format_to(it, "COMMENT \"{}\"\n", encodeComment(source.TABLE_COMMENT));
  statement += partitionClause;
  fmt::format_to(it, "DISTRIBUTED BY HASH({}) BUCKETS {}\n",
                 rule.DistributedBy.empty() ? hashColumns : rule.DistributedBy,
                 buckets);
  fmt::format_to(it, "PROPERTIES (\n{}\n)", formatProperties(properties));
  out.Add(std::move(statement));
}

}  // namespace cddl
