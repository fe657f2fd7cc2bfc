/*
 * Turns the selected source tables into MappedTable values: names, columns, key, distribution,
 * partitions, buckets and properties. PartMapper walks the selection and calls MapTable for each
 * table; MapSelection is the same walk without a limit. Within MapTable the order matters: the
 * partition plan gives the size that sets the buckets, and the bucket number then goes into the
 * dynamic-partition properties. CheckTargetNames takes its names from TargetNamesOf, as MapTable
 * does, so that both see the same targets. The results point into the selection, which must
 * outlive them.
 */
#include "map/table.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "common/error.h"
#include "common/quote.h"

namespace cddl {
namespace {

// A source table as messages name it: database.schema.table, or
// database.table for the kinds whose schema is their database.
std::string SourceTableName(const Table& table) {
  if (table.TABLE_SCHEMA == table.TABLE_CATALOG)
    return fmt::format("{}.{}", table.TABLE_CATALOG, table.TABLE_NAME);
  return fmt::format("{}.{}.{}", table.TABLE_CATALOG, table.TABLE_SCHEMA, table.TABLE_NAME);
}

constexpr int64_t kGiB = int64_t{1} << 30;
constexpr int64_t kSecondsPerDay = 86400;

// Compares the source's type name exactly, not the mapped type: "DATE" or "timestamp(6)" does not
// count.
bool IsDateType(std::string_view type) {
  return type == "date" || type == "datetime" || type == "timestamp";
}

// The leading columns that make a keyless table's default duplicate key
// and hash distribution.
constexpr size_t kLeadingKeyColumns = 3;

// The names in a configured list such as "`a`, b": split at the commas
// outside backquotes, blanks around each name dropped, backquotes undone.
std::vector<std::string> ConfiguredNames(std::string_view list) {
  std::vector<std::string> names;
  std::string name;
  // any tells a quoted empty name from no name at all: a pair of backquotes alone yields an empty
  // name, while nothing between two commas yields none.
  bool quoted = false, any = false;
  for (size_t i = 0; i < list.size(); ++i) {
    char c = list[i];
    if (c == '`') {
      // Inside quotes a doubled backquote stands for one: `a``b`, c gives a`b and c. The second of
      // the pair is skipped so that it does not close the quotes.
      if (quoted && i + 1 < list.size() && list[i + 1] == '`') {
        name += '`';
        ++i;
      } else {
        quoted = !quoted;
      }
      any = true;
    } else if (c == ',' && !quoted) {
      if (any) names.push_back(std::move(name));
      // The string may have been moved from, which leaves its content unspecified; clearing makes
      // it usable again.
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

// A type rule may give a column a type no key can have; on a key column
// that is the person's mistake, not something to write.
void RefuseKeylessKeyTypes(const MappedTable& table) {
  for (const MappedColumn& column : table.columns) {
    // Only types set by a type rule are refused here; a column without one passes whatever its
    // type.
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

}  // namespace

int64_t Buckets(int64_t size, int64_t backendNodes) {
  int64_t nodes = std::max<int64_t>(backendNodes, 1);
  if (size < kGiB) return 1;
  double gib = static_cast<double>(size) / static_cast<double>(kGiB);
  // Sizes here round up to whole GiB: with 10 nodes, 3.2 GiB gives 4 buckets. From 10 GiB on, the
  // line below gives each node the same number: 25 GiB is ceil(2.5) = 3 per node, 30 in all.
  if (size < nodes * kGiB) return static_cast<int64_t>(std::ceil(gib));
  return static_cast<int64_t>(std::ceil(gib / static_cast<double>(nodes))) * nodes;
}

PartitionPlan PlanPartitions(int64_t dataSize, const Time& created, const Time& now) {
  // Started days count in full: 36 hours make 2 days. Equal times give 0, which is raised to 1
  // because the age divides the size below.
  int64_t ageDays = static_cast<int64_t>(
      std::ceil(static_cast<double>(now.unix - created.unix) / kSecondsPerDay));
  if (ageDays == 0) ageDays = 1;
  int64_t daily = dataSize / ageDays;

  enum class Unit { Day, Month, Year } unit;
  PartitionPlan plan;
  // The bounds are strict, so exactly 10 GiB a day still takes months. 600 GiB over 30 days is 20
  // GiB a day and takes days; over 300 days it is 2 GiB a day and takes months of about 60 GiB.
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
  // A smaller table leaves with its size estimate alone; MapTable still needs that for the
  // buckets.
  if (dataSize < 100 * kGiB) return plan;

  // The start in the creation time's own zone, the end in the local zone.
  CivilTime start = created.Civil();
  CivilTime today = now.Civil();
  PlannedRanges& ranges = plan.ranges.emplace();
  switch (unit) {
    case Unit::Day:
      ranges.unit = "DAY";
      ranges.interval = "day";
      ranges.from = FormatDate(start);
      // The end is exclusive, so it is tomorrow and today has a partition. From 1 March to a run
      // on 10 March, the range ends on 11 March and counts 10 days.
      ranges.to = FormatDate(Time{now.unix + kSecondsPerDay, now.offset}.Civil());
      ranges.count = DaysFromCivil(today.year, today.month, today.day) + 1 -
                     DaysFromCivil(start.year, start.month, start.day);
      break;
    case Unit::Month: {
      ranges.unit = "MONTH";
      ranges.interval = "month";
      ranges.from = fmt::format("{:04d}-{:02d}-01", start.year, start.month);
      // A day the next month lacks runs on into the month after.
      CivilTime next = CivilFromSeconds(
          DaysFromCivil(today.year, today.month + 1, today.day) * kSecondsPerDay);
      ranges.to = fmt::format("{:04d}-{:02d}-01", next.year, next.month);
      // Counting months across years: from November 2023 up to February 2024 is 24290 - 24287 = 3.
      ranges.count = (next.year * 12 + next.month) - (start.year * 12 + start.month);
      break;
    }
    case Unit::Year:
      ranges.unit = "YEAR";
      ranges.interval = "year";
      ranges.from = fmt::format("{:04d}-01-01", start.year);
      ranges.to = fmt::format("{:04d}-01-01", today.year + 1);
      // Both the first and the current year count: 2022 to a run in 2024 ends at 2025-01-01 and
      // gives 3.
      ranges.count = today.year + 1 - start.year;
      break;
  }
  plan.dynamicProperties = {
      {"dynamic_partition.enable", "true"},
      {"dynamic_partition.time_unit", std::string(ranges.unit)},
      {"dynamic_partition.end", "3"},
      {"dynamic_partition.prefix", "auto_gen_p_"},
  };
  return plan;
}

TargetNames TargetNamesOf(const RuledTables& ruled, const Table& table,
                          const SourceTraits& traits) {
  std::string name = ruled.FromShardingSrc || traits.combineSchemaName
                         ? table.GetSchemaPrefixedTableName()
                         : table.TABLE_NAME;
  SourceNames names{table.TABLE_CATALOG, table.TABLE_SCHEMA, table.TABLE_NAME, name};
  const TableNaming& naming = ruled.Rule->Naming;
  TargetNames target{naming.Database(names), naming.Table(names)};
  // A rule's naming can leave nothing of a name; this stops the run before such a name is used.
  // When both are empty, the message names the database.
  if (target.database.empty() || target.table.empty())
    throw Error(ErrorKind::Configuration,
                fmt::format("[table-rule.{}] gives the source table \"{}\" an empty Corvane {} name",
                            ruled.Rule->Seq, SourceTableName(table),
                            target.database.empty() ? "database" : "table"));
  return target;
}

std::string TargetKey(std::string_view database, std::string_view table) {
  std::string key;
  key.reserve(database.size() + table.size() + 1);
  key += database;
  // The zero byte keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise give
  // one key.
  key += '\0';
  key += table;
  return key;
}

void CheckTargetNames(const RuledTablesMap& selection, const SourceTraits& traits) {
  struct Taken {
    const RuledTables* ruled;
    const Table* table;
  };
  std::unordered_map<std::string, Taken> taken;
  for (const RuledTables& ruled : selection)
    for (const TableColumns& entry : ruled.Tables) {
      TargetNames target = TargetNamesOf(ruled, *entry.Table, traits);
      // try_emplace leaves an entry that is already there, so on a clash it still holds the
      // earlier table for the message.
      auto [it, added] = taken.try_emplace(TargetKey(target.database, target.table),
                                           Taken{&ruled, entry.Table});
      if (added) continue;
      const Taken& first = it->second;
      throw Error(ErrorKind::Configuration,
                  fmt::format("two source tables would be written as one Corvane table {}.{}: "
                              "\"{}\" of [table-rule.{}] and \"{}\" of [table-rule.{}]; give "
                              "them distinct names with the rules' target_database, "
                              "target_table or name_case",
                              QuoteName(target.database), QuoteName(target.table),
                              SourceTableName(*first.table), first.ruled->Rule->Seq,
                              SourceTableName(*entry.Table), ruled.Rule->Seq));
    }
}

MappedTable MapTable(const Config& config, const ColumnMapping& mapping,
                     const RuledTables& ruled, const TableColumns& table, const Time& now) {
  const TableRule& rule = *ruled.Rule;
  const Table& source = *table.Table;
  const SourceTraits& traits = mapping.Traits();
  MappedTable mapped{.ruled = &ruled,
                     .source = &table,
                     .keys = KeysOf(table, traits.converters)};
  TargetNames target = TargetNamesOf(ruled, source, traits);
  mapped.database = std::move(target.database);
  mapped.name = std::move(target.table);
  mapped.columns.reserve(table.Columns.size());
  // One mapped column for each source column, in the same order, so the indices in keys fit both
  // lists. Skipping or reordering a column here would break them.
  for (const Column* column : table.Columns) mapped.columns.push_back(mapping.Map(table, *column));

  const KeySelection& key = mapped.keys.corvane;
  bool keyed = !key.keyNames.empty();
  // This choice is provisional: it is dropped below for keyed tables and where no ranges are
  // planned. Without a configured key, the first date column in the key selection's order wins.
  if (rule.PartitionKey.empty()) {
    for (uint32_t i : key.columns)
      if (IsDateType(table.Columns[i]->DATA_TYPE)) {
        mapped.partitionColumn = table.Columns[i]->COLUMN_NAME;
        break;
      }
  } else {
    mapped.partitionColumn = rule.PartitionKey;
    mapped.partitionColumnConfigured = true;
  }

  if (keyed) {
    mapped.keyModel = traits.KeyModel(source.ENGINE);
    mapped.keyColumns = key.keyNames;
    mapped.distribution = mapped.keyColumns;
  } else {
    mapped.keyModel = "DUPLICATE KEY";
    for (size_t i = 0; i < std::min(key.columns.size(), kLeadingKeyColumns); ++i)
      mapped.keyColumns.push_back(table.Columns[key.columns[i]]->COLUMN_NAME);
    // Taken before duplicate_keys replaces keyColumns, so a configured key does not change the
    // default distribution.
    mapped.distribution = mapped.keyColumns;
    if (!rule.DuplicateKeys.empty()) {
      mapped.configuredKey = rule.DuplicateKeys;
      mapped.keyColumns = ConfiguredNames(rule.DuplicateKeys);
    }
  }
  mapped.configuredDistribution = rule.DistributedBy;
  // Has to wait until keyColumns is final, since a configured duplicate key may bring in other
  // columns.
  RefuseKeylessKeyTypes(mapped);

  PartitionPlan plan =
      PlanPartitions(static_cast<int64_t>(source.DATA_LENGTH), source.CREATE_TIME, now);
  // Applies to a configured partition_key too, whose flag stays set, so partitionColumn must be
  // looked at first. A column that remains also guarantees that plan.ranges holds a value below.
  if (keyed || !plan.ranges) mapped.partitionColumn.reset();
  if (mapped.partitionColumn) {
    if (rule.Partitions.empty()) {
      mapped.partitionCount = plan.ranges->count;
      mapped.plannedRanges = std::move(plan.ranges);
    } else {
      mapped.configuredRanges = rule.Partitions;
      // Lines are one more than line breaks: two breaks make 3 partitions.
      mapped.partitionCount = std::count(rule.Partitions.begin(), rule.Partitions.end(), '\n') + 1;
    }
  }

  // The estimate is the size of one partition, not of the whole table.
  mapped.buckets = rule.Buckets > 0 ? rule.Buckets : Buckets(plan.sizeEstimate, config.BENum);

  mapped.properties = rule.Properties;
  // A rule that sets its own time unit keeps its own dynamic partitioning.
  if (!keyed && !mapped.properties.contains("dynamic_partition.time_unit") &&
      !plan.dynamicProperties.empty()) {
    // Planned values replace those the rule sets under the same names.
    for (auto& [name, value] : plan.dynamicProperties) mapped.properties[name] = std::move(value);
    mapped.properties["dynamic_partition.buckets"] = std::to_string(mapped.buckets);
  }
  return mapped;
}

// rule_ and table_ carry the position from call to call. With a limit of 100 and tables of 60, 60
// and 10 columns in one rule, the first part takes two tables, as the limit is checked only before
// each table, and the next part starts at the third. Such a rule appears in both parts, each time
// with its own MappedRule.
bool PartMapper::Next(MappedSelection& part) {
  part.clear();
  size_t columns = 0;
  for (; rule_ < selection_.size() && columns < partColumns_; ++rule_, table_ = 0) {
    const RuledTables& ruled = selection_[rule_];
    // A rule without tables gets no entry, so a part's rules each hold at least one table.
    if (table_ >= ruled.Tables.size()) continue;
    MappedRule& rule = part.emplace_back(MappedRule{.ruled = &ruled});
    for (; table_ < ruled.Tables.size() && columns < partColumns_; ++table_) {
      const TableColumns& table = ruled.Tables[table_];
      rule.tables.push_back(MapTable(config_, mapping_, ruled, table, now_));
      // A table without columns counts as one, so that such tables also fill up a part.
      columns += std::max<size_t>(table.Columns.size(), 1);
    }
    // Leaving by break skips the loop's step, which would move to the next rule and reset table_,
    // losing the tables still to come.
    if (table_ < ruled.Tables.size()) break;  // the rule goes on in the next part
  }
  return !part.empty();
}

MappedSelection MapSelection(const Config& config, const ColumnMapping& mapping,
                             const RuledTablesMap& selection, const Time& now) {
  MappedSelection out;
  // No selection reaches this limit, so one call maps everything; an empty selection leaves the
  // result empty.
  PartMapper(config, mapping, selection, now, SIZE_MAX).Next(out);
  return out;
}

}  // namespace cddl
