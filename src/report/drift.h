// Schema drift (-diff_catalog): what changed between the Corvane tables an
// earlier catalog maps to and those today's catalog maps to, and the
// statements that bring tables created from the earlier one up to date.
//
// Both catalogs go through the same configuration: its rules, shard
// merging and type mapping. Tables are matched by target name (database
// and table), columns by name. What moves on every run without a change
// at the source is never a change: bucket counts, planned range
// partitions and dynamic-partition properties, sizes and creation times.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/time.h"
#include "conf/config.h"
#include "map/table.h"
#include "render/base.h"

namespace cddl {

// The kinds of change, as the report names them.
enum class DriftChange {
  kTableAdded,
  kTableGone,
  kColumnAdded,
  kColumnGone,
  kTypeChanged,
  kNullabilityChanged,
  kDefaultChanged,
  kCommentChanged,
  kKeyChanged,
  kPartitioningChanged,
  kPositionChanged,
};

// What the statements do about a change.
enum class DriftAction { kCreate, kDropByHand, kAdd, kModify, kRebuild, kNone };

std::string_view ToString(DriftChange change);
std::string_view ToString(DriftAction action);

// One change of one table: `column` is empty for a change of the table
// itself; `before` and `after` are the values as the scripts write them
// (a type, "NULL", a default clause, a comment, a key or partitioning
// clause, a column definition, a position), empty where a side has none.
struct ColumnDrift {
  std::string column;
  DriftChange change;
  std::string before;
  std::string after;
  DriftAction action = DriftAction::kNone;
  // Whether this change alone makes Corvane rebuild the table.
  bool forcesRebuild = false;
};

// What changed in one table, and the statements that apply it.
struct TableDrift {
  // The rule of today's table, or of the earlier one when it is gone.
  const TableRule* rule = nullptr;
  std::string database;
  std::string name;
  // Today's selected table; null when the table is gone.
  const RuledTables* ruled = nullptr;
  const TableColumns* table = nullptr;
  std::vector<ColumnDrift> changes;
  bool rebuild = false;
  // Whether the table is added in a database the earlier catalog lacks.
  bool newDatabase = false;
  // The statements of the alter script, without closing semicolons and
  // without the database statement of an added table.
  std::vector<std::string> statements;

  bool Added() const;
  // Whether today's table needs its external table and Flink job written
  // anew: added, or changed in more than column positions.
  bool Rewritten() const;
};

// Compares one table as each side maps it: `before` null when the table is
// added, `after` null when it is gone. Gives no changes (and no statements)
// when the two agree.
TableDrift CompareTables(const MappedTable* before, const MappedTable* after);

// The drift of a whole catalog: every table that changed, rules in
// configuration order, each rule's tables as the create script orders
// them, then those of its tables that are gone.
class SchemaDrift {
 public:
  static constexpr std::string_view kAlterPrefix = "corvane-alter";
  static constexpr std::string_view kReportFileName = "drift-report.csv";

  // Compares the earlier selection `before`, mapped table by table with
  // `beforeMapping` as it is compared, with today's mapped selection;
  // `facts` are today's source's, for its scripts; `now` the run's current
  // time. Holds `config`, the traits, `after` and `facts`. Throws Error
  // when an earlier column cannot be mapped.
  SchemaDrift(const Config& config, const ColumnMapping& beforeMapping,
              const RuledTablesMap& before, const MappedSelection& after,
              IDBSourceProvider& facts, const Time& now);

  const std::vector<TableDrift>& Tables() const { return tables_; }
  bool Empty() const { return tables_.empty(); }

  // The alter script: each rule's statements, a new database's CREATE
  // DATABASE before its first new table.
  void WriteAlter(StatementSink& sink) const;
  // The report in RFC 4180 form: "rule,target_table,column,change,old,new,
  // action" and one row per change; the header alone when nothing changed.
  std::string ReportCsv() const;

  // The external-table and Flink generators of today's source, writing, of
  // today's mapped selection, the added and changed tables only (server ids counted as in a whole run);
  // an external table that exists already is dropped before it is created
  // anew. They refer to this object.
  std::vector<std::unique_ptr<IConverter>> Converters();
  // How many of today's tables that existed before are written anew.
  size_t ChangedTables() const;

 private:
  const Config& config_;
  const SourceTraits& traits_;
  const MappedSelection& after_;
  IDBSourceProvider& facts_;
  std::vector<TableDrift> tables_;
  // Today's tables whose external table and Flink job are written anew.
  std::unordered_set<const Table*> rewritten_;
};

}  // namespace cddl
