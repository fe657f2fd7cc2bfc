// The generator of external tables: Corvane tables that read a MySQL, TiDB
// or Hive source in place. A MySQL-family table carries the source server
// and account in its properties; Hive tables reach their data through one
// external resource that points at the metastore.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "render/base.h"

namespace cddl {

class CorvaneExternal : public Converter {
 public:
  using Converter::Converter;

  std::string ResultFilePrefix() const override {
    return "corvane-external-create";
  }

  // The tables whose external table exists already: each is dropped before
  // it is created anew (an external table holds no data).
  void DropFirst(std::unordered_set<const Table*> tables) { dropFirst_ = std::move(tables); }

 protected:
  // For a kind whose tables read through a metastore, the resource
  // statement, first in the all-statements list and in no rule's list.
  // Throws Error when the source has no metastore address to give.
  void beginWalk(StatementLists& out) override;
  void convertTable(const MappedTable& table, StatementLists& out) override;

 private:
  // The CREATE EXTERNAL TABLE statement `target` (database.table, quoted)
  // that reads `source` with `table`'s columns.
  std::string externalTable(const MappedTable& table, const Table& source,
                            std::string_view target) const;

  std::unordered_set<const Table*> dropFirst_;
};

}  // namespace cddl
