// The selection: which rule selects each table of the catalog, what belongs
// to each selected table, and which rules' tables are shards of one logical
// table. A pure function of the rules and the records: the records stay as
// read; a merged table is a record of the selection's own.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "common/time.h"
#include "conf/config.h"
#include "model/column.h"
#include "model/key_column_usage.h"
#include "model/table.h"
#include "source/base.h"

namespace cddl {

// A selected table with what belongs to it. Holds non-owning pointers into
// the source's records and the selection's merged tables.
struct TableColumns {
  const cddl::Table* Table = nullptr;
  std::vector<const cddl::Column*> Columns;
  std::vector<const cddl::KeyColumnUsage*> PrimaryKCU;
  std::vector<const cddl::KeyColumnUsage*> UniqueKCU;
  // How many source tables were merged into this one as shards, and those
  // tables as read, in order (none when the table is no merge): the
  // scripts that read the source read every one of them.
  size_t Shards = 1;
  std::vector<const cddl::Table*> ShardTables;
  // For a partitioned table, the partitions that hold its rows (those at
  // any depth that are not partitioned themselves), in the order read:
  // the table stands for them all, with their summed size. Empty for any
  // other table.
  std::vector<const cddl::Table*> Partitions;
};

// Whether a change-capture job has a table of `table` to read: a table
// whose changes the server never logs has none, nor has a partitioned one
// whose partitions are all such.
bool Captured(const TableColumns& table);

// What change capture cannot see of `table`, for a person to read: the
// table when it is unlogged (and its job is left out), or each of its
// partitions that is (left out of its job). Empty when it sees it all.
std::vector<std::string> UncapturedNotes(const TableColumns& table);

// One rule with the tables it selected, in the order of the source's list.
struct RuledTables {
  const TableRule* Rule = nullptr;
  std::vector<TableColumns> Tables;
  // Whether the tables were merged as shards of one logical table: the
  // scripts then name it schema__table and read every shard.
  bool FromShardingSrc = false;
};

// The ruled tables map: one entry per rule that selected a table, in the
// order of the rules in the configuration, so every walk is deterministic.
using RuledTablesMap = std::vector<RuledTables>;

// A table more than one rule matched: its name triple "db.schema.table"
// and the rules' sections in configuration order; the last takes it.
struct RuleOverlap {
  std::string table = {};
  std::vector<std::string> rules = {};
};

// What the selection saw: the tables read, and (for a preview only) the
// tables more than one rule matched.
struct SelectionSummary {
  size_t tablesRead = 0;
  std::vector<RuleOverlap> overlaps = {};
};

struct Selection {
  Selection() = default;
  // Move-only: the map points into the merged tables.
  Selection(Selection&&) = default;
  Selection& operator=(Selection&&) = default;
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

  RuledTablesMap tables;
  SelectionSummary summary;
  // The tables merged from shards, each under its merged name.
  std::deque<Table> merged;

  // The rules that selected a table, in configuration order.
  std::vector<const TableRule*> SelectingRules() const;
};

// The error of a run whose rules select no table.
inline constexpr std::string_view kNoMatch = "No matching table columns found.";

// Selects the tables of `records` by the rules of `config` (the last
// matching rule wins), gathers each table's columns and key columns by name
// triple, folds into each selected partitioned table its partitions (a
// partition a rule selects apart from its partitioned table stays a table
// of its own), and merges each rule's tables into one when their columns
// agree: summed size, the earliest creation time (searched from `now`),
// the common names. Logs a warning for what change capture cannot see.
// Throws Error kNoMatch when no table is selected.
Selection Select(const Config& config, const CatalogRecords& records, const Time& now);

}  // namespace cddl
