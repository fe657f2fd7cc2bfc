// The generator of Corvane's own tables: a CREATE DATABASE and a CREATE
// TABLE per selected table, with the key model, range partitions, hash
// distribution, bucket count and properties the table mapping chose.
#pragma once

#include <string>
#include <string_view>

#include "render/base.h"

namespace cddl {

// The clauses of a mapped table as its CREATE TABLE writes them.
// Between the key clause's parentheses: configured text as it stands, else
// the key columns quoted.
std::string KeyList(const MappedTable& table);
// "<model>(<list>)".
std::string KeyClause(const MappedTable& table);
// Between DISTRIBUTED BY HASH's parentheses.
std::string DistributionList(const MappedTable& table);
// The range partitioning column: configured text as it stands, else the
// name, quoted unless plain; empty for a table without partitions.
std::string PartitionColumnText(const MappedTable& table);
// The body of PARTITION BY RANGE (...); empty likewise.
std::string PartitionRangesText(const MappedTable& table);

class Corvane : public Converter {
 public:
  using Converter::Converter;

  std::string ResultFilePrefix() const override { return "corvane-create"; }

  // The CREATE TABLE of `table` under the name `name`.
  static std::string CreateStatement(const MappedTable& table, std::string_view name);

 protected:
  void convertTable(const MappedTable& table, StatementLists& out) override;
};

}  // namespace cddl
