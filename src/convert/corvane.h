// The generator of Corvane's own tables: a CREATE DATABASE and a CREATE
// TABLE per selected table, with the key model, range partitions, hash
// distribution, bucket count and properties chosen per table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/base.h"

namespace cddl {

// The key model of a table with key columns from `source`, whose engine
// is `engine`: "PRIMARY KEY", "DUPLICATE KEY" or "AGGREGATE KEY".
std::string_view KeyModel(DBSourceType source, const std::string& engine);

// The columns of the key a Corvane table is built on: the chosen key's
// columns (`key`, from the table's primary or unique key); for a keyless
// table the rule's duplicate_keys as configured, else the first three of
// `columns`. Names as the catalog has them, without quotes.
std::vector<std::string> CorvaneKeyColumns(const TableRule& rule, const KeySelection& key,
                                           const std::vector<Column*>& columns);

// What partition planning gives for one table.
struct PartitionPlan {
  // Bytes that one partition of the chosen unit would hold.
  int64_t sizeEstimate = 0;
  // The dynamic-partition properties; empty when no partitions are planned.
  PropertyMap dynamicProperties;
  // The body of the PARTITION BY RANGE clause; empty likewise.
  std::string ranges;
};

class Corvane : public Converter {
 public:
  // `now` is the run's current time, in the local zone.
  Corvane(Config& config, IDBSourceProvider& dbProvider, const Time& now)
      : Converter(config, dbProvider), now_(now) {}

  std::string ResultFilePrefix() const override { return "corvane-create"; }

  // Buckets for a size in bytes: 1 below 1 GiB, one per GiB below BENum
  // GiB, else one per GiB rounded up to a multiple of BENum. A BENum below
  // 1 counts as one node.
  int64_t calculateBuckets(int64_t size) const;

  // Chooses a day, month or year partition unit from the table's daily
  // growth since its creation; plans partitions from the creation up to
  // the near future for tables of 100 GiB or more.
  PartitionPlan calculatePartitions(int64_t dataSize, const Time& created) const;

 protected:
  void convertTable(const TableRule& rule, TableColumns& table,
                    StatementLists& out) override;

 private:
  Time now_;
};

}  // namespace cddl
