// The generator of Corvane's own tables: a CREATE DATABASE and a CREATE
// TABLE per selected table, with the key model, range partitions, hash
// distribution, bucket count and properties chosen per table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/base.h"

namespace cddl {

// What the CREATE TABLE of one selected table says, each part as the
// statement writes it. Points into the selection's records.
struct MappedTable {
  const RuledTables* ruled = nullptr;
  const TableColumns* source = nullptr;
  std::string database = {};
  std::string name = {};
  // In the statement's order: the key columns first; `sourceColumns` holds
  // each one's record, in the same order.
  std::vector<MappedColumn> columns = {};
  std::vector<const Column*> sourceColumns = {};
  // "PRIMARY KEY", "DUPLICATE KEY" or "AGGREGATE KEY", and the columns of
  // that key as names without quotes: a keyed table's key; for a keyless
  // one the rule's duplicate_keys as configured, else its leading columns.
  std::string_view keyModel = {};
  std::vector<std::string> keyColumns = {};
  // Between the key clause's parentheses, and the hash distribution's.
  std::string keyList = {};
  std::string distributedBy = {};
  // The range partitioning column and the ranges; both empty when the
  // table is not partitioned. The count: the planned partitions, or the
  // lines of a rule's own ranges.
  std::string partitionColumn = {};
  std::string partitionRanges = {};
  int64_t partitionCount = 0;
  int64_t buckets = 1;
  PropertyMap properties = {};
};

// What partition planning gives for one table.
struct PartitionPlan {
  // Bytes that one partition of the chosen unit would hold.
  int64_t sizeEstimate = 0;
  // The dynamic-partition properties; empty when no partitions are planned.
  PropertyMap dynamicProperties;
  // The body of the PARTITION BY RANGE clause; empty likewise.
  std::string ranges;
  // How many partitions of the unit the body's range spans.
  int64_t rangeCount = 0;
};

class Corvane : public Converter {
 public:
  // `now` is the run's current time, in the local zone.
  Corvane(const Config& config, IDBSourceProvider& dbProvider, const Time& now,
          std::shared_ptr<const ColumnMapping> mapping = nullptr)
      : Converter(config, dbProvider, std::move(mapping)), now_(now) {}

  std::string ResultFilePrefix() const override { return "corvane-create"; }

  // Buckets for a size in bytes: 1 below 1 GiB, one per GiB below BENum
  // GiB, else one per GiB rounded up to a multiple of BENum. A BENum below
  // 1 counts as one node.
  int64_t calculateBuckets(int64_t size) const;

  // Chooses a day, month or year partition unit from the table's daily
  // growth since its creation; plans partitions from the creation up to
  // the near future for tables of 100 GiB or more.
  PartitionPlan calculatePartitions(int64_t dataSize, const Time& created) const;

  // The table as its CREATE TABLE writes it. Throws Error when a column
  // cannot be mapped, or a type rule gives a key column a type no key can
  // have.
  MappedTable MapTable(const RuledTables& ruled, const TableColumns& table) const;
  // The CREATE TABLE of `table` under the name `name`.
  static std::string CreateStatement(const MappedTable& table, std::string_view name);

 protected:
  void convertTable(const RuledTables& ruled, const TableColumns& table,
                    StatementLists& out) override;

 private:
  static void refuseKeylessKeyTypes(const MappedTable& table);

  Time now_;
};

}  // namespace cddl
