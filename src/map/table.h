// The table mapping: what each selected table becomes in the scripts, as
// values (names, numbers, mapped columns), never SQL text. The driver maps
// the selection once and hands it to every output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/time.h"
#include "conf/config.h"
#include "map/keys.h"
#include "map/mapping.h"
#include "model/mapped.h"
#include "select/selection.h"

namespace cddl {

// Range partitions planned from a table's size and age: one per unit
// ("DAY", "MONTH" or "YEAR"; "day", "month" or "year" as an interval)
// from `from` up to `to` (dates "YYYY-MM-DD").
struct PlannedRanges {
  std::string_view unit;
  std::string_view interval;
  std::string from;
  std::string to;
  int64_t count = 0;  // how many partitions of the unit the range spans
};

// What partition planning gives for one table.
struct PartitionPlan {
  // Bytes that one partition of the chosen unit would hold.
  int64_t sizeEstimate = 0;
  // The dynamic-partition properties; empty when no partitions are planned.
  PropertyMap dynamicProperties;
  // The ranges; none when no partitions are planned.
  std::optional<PlannedRanges> ranges;
};

// Chooses a day, month or year partition unit from the table's daily
// growth since its creation; plans partitions from the creation up to the
// near future for tables of 100 GiB or more. `now` is the run's current
// time, in the local zone.
PartitionPlan PlanPartitions(int64_t dataSize, const Time& created, const Time& now);

// Buckets for a size in bytes: 1 below 1 GiB, one per GiB below
// `backendNodes` GiB, else one per GiB rounded up to a multiple of
// `backendNodes`. Fewer than 1 node counts as one.
int64_t Buckets(int64_t size, int64_t backendNodes);

// One selected table as the scripts write it. Points into the selection.
struct MappedTable {
  const RuledTables* ruled = nullptr;
  const TableColumns* source = nullptr;
  std::string database = {};
  std::string name = {};
  // Every column of the source's list, in its order, mapped once.
  std::vector<MappedColumn> columns = {};
  // Each output's key and column order (indices into `columns`); empty for
  // an output the kind does not write.
  OutputKeys keys = {};

  // The Corvane table: "PRIMARY KEY", "DUPLICATE KEY" or "AGGREGATE KEY",
  // and the columns of that key as names: a keyed table's key; for a
  // keyless one the rule's duplicate_keys, else its leading columns.
  std::string_view keyModel = {};
  std::vector<std::string> keyColumns = {};
  // A keyless table's key as the rule's duplicate_keys writes it; empty
  // when the key is `keyColumns`.
  std::string configuredKey = {};
  // The hash distribution: the rule's distributed_by as written, else the
  // columns (the key's, or a keyless table's leading ones).
  std::string configuredDistribution = {};
  std::vector<std::string> distribution = {};
  // The range partitioning column (none when the table is not
  // partitioned): the rule's partition_key as written, else a date column
  // of the table by name.
  std::optional<std::string> partitionColumn = {};
  bool partitionColumnConfigured = false;
  // The ranges: the rule's own partitions as written, else planned ones.
  std::string configuredRanges = {};
  std::optional<PlannedRanges> plannedRanges = {};
  // The planned partitions, or the lines of a rule's own ranges.
  int64_t partitionCount = 0;
  int64_t buckets = 1;
  PropertyMap properties = {};

  bool Keyed() const { return !keys.corvane.keyNames.empty(); }
};

// Maps one selected table of `ruled`. Throws Error when a column cannot be
// mapped, or a type rule gives a key column a type no key can have.
MappedTable MapTable(const Config& config, const ColumnMapping& mapping,
                     const RuledTables& ruled, const TableColumns& table, const Time& now);

// The Corvane database and table of a selected table.
struct TargetNames {
  std::string database;
  std::string table;
};

// One text for a Corvane database and table, to key a map by both.
std::string TargetKey(std::string_view database, std::string_view table);

// A table's Corvane names: its rule's naming over the source's names. The
// name a table gets without a naming rule is schema__table for merged
// shards and schema-carrying kinds, else the table's own name; its database
// is the source's.
TargetNames TargetNamesOf(const RuledTables& ruled, const Table& table,
                          const SourceTraits& traits);

// Refuses a selection in which two tables that are not one merged table
// would get the same Corvane names: the second would silently be dropped
// or fill the first. Throws Error naming both sources and the target.
void CheckTargetNames(const RuledTablesMap& selection, const SourceTraits& traits);

// A rule's selected tables, mapped.
struct MappedRule {
  const RuledTables* ruled = nullptr;
  std::vector<MappedTable> tables = {};
};
using MappedSelection = std::vector<MappedRule>;

// Maps the selected tables a part at a time, rules and tables in their
// order, each column once: a part holds whole tables, as many as reach
// `partColumns` columns (at least one), so that a large catalog's mapped
// tables need not be held all at once. Holds its arguments.
class PartMapper {
 public:
  static constexpr size_t kPartColumns = size_t{1} << 16;

  PartMapper(const Config& config, const ColumnMapping& mapping, const RuledTablesMap& selection,
             const Time& now, size_t partColumns = kPartColumns)
      : config_(config), mapping_(mapping), selection_(selection), now_(now),
        partColumns_(partColumns) {}

  // Replaces `part` by the next part; false when every table is mapped.
  // Throws as MapTable.
  bool Next(MappedSelection& part);

 private:
  const Config& config_;
  const ColumnMapping& mapping_;
  const RuledTablesMap& selection_;
  Time now_;
  size_t partColumns_;
  size_t rule_ = 0;   // the next table to map: its rule's place in
  size_t table_ = 0;  // the selection and its place in the rule
};

// Every selected table mapped, in one part. Throws as MapTable.
MappedSelection MapSelection(const Config& config, const ColumnMapping& mapping,
                             const RuledTablesMap& selection, const Time& now);

}  // namespace cddl
