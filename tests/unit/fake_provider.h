// An in-memory provider for the generator tests: it owns a small catalog
// built by the test, hands it out as the ruled tables map, and answers the
// column lines with simple, predictable texts:
//   Corvane: "  `name` type NULL|NOT NULL"
//   Flink:   "  `name` TYPE NULL|NOT NULL" (the type in upper case)
// A column whose DATA_TYPE is "unsupported" makes both column calls throw.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/time.h"
#include "conf/config.h"
#include "convert/base.h"
#include "convert/corvane_external.h"
#include "source/base.h"

namespace cddl::testing {

struct FakeColumn {
  std::string name;
  std::string type = "int";
  std::string nullable = "NO";
};

// One key usage: constraint name and column name.
struct FakeKey {
  std::string constraint;
  std::string column;
};

struct FakeTable {
  std::string catalog = "shop";
  std::string schema = "shop";
  std::string name;
  std::vector<FakeColumn> columns;
  std::vector<FakeKey> primary;
  std::vector<FakeKey> unique;
  std::string engine = "InnoDB";
  std::string comment;
  uint64_t dataLength = 0;
  Time created;
};

class FakeProvider : public IDBSourceProvider {
 public:
  // Adds a table to the rule's entry, making the entry (after the existing
  // ones) on the rule's first table. The reference holds until the next
  // AddTable.
  TableColumns& AddTable(TableRule& rule, const FakeTable& def) {
    Table& table = tables_.emplace_back();
    table.TABLE_CATALOG = def.catalog;
    table.TABLE_SCHEMA = def.schema;
    table.TABLE_NAME = def.name;
    table.ENGINE = def.engine;
    table.TABLE_COMMENT = def.comment;
    table.DATA_LENGTH = def.dataLength;
    table.CREATE_TIME = def.created;

    TableColumns entry;
    entry.Table = &table;
    for (const FakeColumn& c : def.columns) {
      Column& column = columns_.emplace_back();
      static_cast<ModelBase&>(column) = table;
      column.COLUMN_NAME = c.name;
      column.DATA_TYPE = c.type;
      column.IS_NULLABLE = c.nullable;
      entry.Columns.push_back(&column);
    }
    auto addKeys = [&](const std::vector<FakeKey>& keys,
                       std::vector<KeyColumnUsage*>& out) {
      for (const FakeKey& k : keys) {
        KeyColumnUsage& usage = keys_.emplace_back();
        static_cast<ModelBase&>(usage) = table;
        usage.CONSTRAINT_NAME = k.constraint;
        usage.COLUMN_NAME = k.column;
        out.push_back(&usage);
      }
    };
    addKeys(def.primary, entry.PrimaryKCU);
    addKeys(def.unique, entry.UniqueKCU);

    auto it = std::find_if(map_.begin(), map_.end(),
                           [&](const RuledTables& r) { return r.Rule == &rule; });
    if (it == map_.end()) {
      map_.push_back(RuledTables{&rule, {}});
      it = std::prev(map_.end());
    }
    it->Tables.push_back(entry);
    return it->Tables.back();
  }

  bool CombineSchemaName() const override { return combineSchemaName; }
  std::string FormatFlinkColumnDef(const Table&, Column& column) override {
    std::string type = checkedType(column);
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    return line(column, type);
  }
  std::string FormatCorvaneColumnDef(const Table&, Column& column) override {
    return line(column, checkedType(column));
  }
  std::string GetFlinkConnectorName() const override { return connectorName; }
  std::optional<PropertyMap> GetFlinkSpecialProps(const TableRule&) override {
    if (specialPropsError) throw Error(*specialPropsError);
    return specialProps;
  }
  RuledTablesMap& GetRuledTablesMap() override { return map_; }
  int ResultConventers() const override { return converterSet; }

  bool combineSchemaName = false;
  std::string connectorName = "mysql-cdc";
  std::optional<PropertyMap> specialProps;
  std::optional<std::string> specialPropsError;
  int converterSet = kCorvaneConverter | kExternalConverter | kFlinkConverter;

 private:
  static std::string checkedType(const Column& column) {
    if (column.DATA_TYPE == "unsupported")
      throw Error(fmt::format("unsupported type of column {}", column.COLUMN_NAME));
    return column.DATA_TYPE;
  }
  static std::string line(const Column& column, const std::string& type) {
    return fmt::format("  {} {} {}", QuoteName(column.COLUMN_NAME), type,
                       column.IS_NULLABLE == "YES" ? "NULL" : "NOT NULL");
  }

  std::deque<Table> tables_;
  std::deque<Column> columns_;
  std::deque<KeyColumnUsage> keys_;
  RuledTablesMap map_;
};

// A Hive-like provider that reports its metastore address, or fails.
class FakeHiveProvider : public FakeProvider, public IMetaStoreProvider {
 public:
  std::string GetMetaStoreURI() override {
    if (metaStoreError) throw Error(*metaStoreError);
    return metaStoreUri;
  }
  std::string metaStoreUri = "thrift://metastore.internal:9083";
  std::optional<std::string> metaStoreError;
};

// A rule as the configuration loader leaves it.
inline TableRule& AddRule(Config& config, const std::string& seq,
                          bool fromShardingSrc = false) {
  TableRule& rule = config.TableRules.emplace_back();
  rule.Seq = seq;
  rule.DatabasePattern = "^shop$";
  rule.SchemaPattern = ".*";
  rule.TablePattern = ".*";
  rule.FromShardingSrc = fromShardingSrc;
  rule.Properties = {{"replication_num", "3"}};
  return rule;
}

// A wall-clock reading in a zone given by its offset east of UTC.
inline Time At(int64_t year, int month, int day, int hour = 0, int minute = 0,
               int second = 0, int32_t offset = 0) {
  int64_t wall = DaysFromCivil(year, month, day) * 86400 + hour * 3600 +
                 minute * 60 + second;
  return Time{wall - offset, offset};
}

inline constexpr int64_t kGiB = int64_t{1} << 30;
inline constexpr int64_t kMiB = int64_t{1} << 20;

}  // namespace cddl::testing
