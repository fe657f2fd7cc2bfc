// An in-memory source for the generator tests: it owns a small catalog
// built by the test as a selection, gives the server's facts, and maps
// columns simply and predictably: the Corvane type is the DATA_TYPE, the
// Flink type the same in upper case, nullable when IS_NULLABLE is "YES", no
// default. A column whose DATA_TYPE is "unsupported" cannot be mapped. Its
// other traits are those of the source kind `kind`.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/time.h"
#include "conf/config.h"
#include "map/kind.h"
#include "map/table.h"
#include "render/base.h"
#include "render/corvane_external.h"
#include "source/base.h"

namespace cddl::testing {

struct FakeColumn {
  std::string name;
  std::string type = "int";
  std::string nullable = "NO";
  std::string comment;
  std::optional<std::string> defaultValue;
  uint64_t precision = 0;
  uint64_t scale = 0;
  std::string columnType;
  bool sortingKey = false;  // ClickHouse: in the table's sorting key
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
  bool unlogged = false;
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
    table.IS_UNLOGGED = def.unlogged;

    TableColumns entry;
    entry.Table = &table;
    for (const FakeColumn& c : def.columns) {
      Column& column = columns_.emplace_back();
      static_cast<ModelBase&>(column) = table;
      column.COLUMN_NAME = c.name;
      column.DATA_TYPE = c.type;
      column.IS_NULLABLE = c.nullable;
      column.COLUMN_COMMENT = c.comment;
      column.COLUMN_DEFAULT = c.defaultValue;
      column.NUMERIC_PRECISION = c.precision;
      column.NUMERIC_SCALE = c.scale;
      column.COLUMN_TYPE = c.columnType;
      column.IsInSortingKey = c.sortingKey;
      entry.Columns.push_back(&column);
    }
    auto addKeys = [&](const std::vector<FakeKey>& keys,
                       std::vector<const KeyColumnUsage*>& out, bool primary) {
      for (const FakeKey& k : keys) {
        KeyColumnUsage& usage = keys_.emplace_back();
        static_cast<ModelBase&>(usage) = table;
        usage.CONSTRAINT_NAME = k.constraint;
        usage.COLUMN_NAME = k.column;
        usage.IS_PRIMARY_KEY = primary;
        out.push_back(&usage);
      }
    };
    addKeys(def.primary, entry.PrimaryKCU, true);
    addKeys(def.unique, entry.UniqueKCU, false);

    auto it = std::find_if(map_.begin(), map_.end(),
                           [&](const RuledTables& r) { return r.Rule == &rule; });
    if (it == map_.end()) {
      // A rule made with its shards flag set stands for a merged selection.
      map_.push_back(RuledTables{&rule, {}, rule.FromShardingSrc});
      it = std::prev(map_.end());
    }
    it->Tables.push_back(entry);
    return it->Tables.back();
  }

  static MappedColumn FakeMap(const Table&, const Column& column, const MapOptions&) {
    if (column.DATA_TYPE == "unsupported")
      throw Error(fmt::format("unsupported type of column {}", column.COLUMN_NAME));
    MappedColumn mapped = MappedOf(column);
    mapped.type = column.DATA_TYPE;
    mapped.flinkType = mapped.type;
    std::transform(mapped.flinkType.begin(), mapped.flinkType.end(), mapped.flinkType.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    return mapped;
  }
  // The traits of `kind` with this provider's settings and FakeMap.
  const SourceTraits& Traits() {
    traits_ = TraitsOf(kind);
    traits_.map = FakeMap;
    traits_.converters = converterSet;
    traits_.combineSchemaName = combineSchemaName;
    traits_.flinkConnector = connectorName;
    return traits_;
  }
  std::optional<PropertyMap> GetFlinkSpecialProps(const TableRule&) override {
    if (specialPropsError) throw Error(*specialPropsError);
    return specialProps;
  }
  RuledTablesMap& GetRuledTablesMap() { return map_; }
  const MappedSelection& mapped() const { return mapped_; }
  // The selection mapped as a run maps it; kept for the generators.
  const MappedSelection& Mapped(const Config& config, const Time& now = {}) {
    ColumnMapping mapping(config, Traits());
    mapped_ = MapSelection(config, mapping, map_, now);
    return mapped_;
  }

  DBSourceType kind = DBSourceType::MySQL;
  bool combineSchemaName = false;
  std::string connectorName = "mysql-cdc";
  std::optional<PropertyMap> specialProps;
  std::optional<std::string> specialPropsError;
  int converterSet = kCorvaneConverter | kExternalConverter | kFlinkConverter;

 private:
  std::deque<Table> tables_;
  std::deque<Column> columns_;
  std::deque<KeyColumnUsage> keys_;
  RuledTablesMap map_;
  SourceTraits traits_;
  MappedSelection mapped_;
};

// The statements generator G renders of `provider`'s selection, mapped as
// a run maps it; `now` is the run's current time.
template <class G>
DDLResult Render(const Config& config, FakeProvider& provider, const Time& now = {}) {
  const MappedSelection& mapped = provider.Mapped(config, now);
  return G(config, provider.Traits(), provider).ToCreateDDL(mapped);
}

// The generators of the provider's converter set, for its selection mapped
// as a run maps it (the provider keeps it: ToCreateDDL(provider.mapped())).
inline std::vector<std::unique_ptr<IConverter>> Generators(const Config& config,
                                                           FakeProvider& provider,
                                                           const Time& now = {}) {
  provider.Mapped(config, now);
  return MakeConverters(config, provider.Traits(), provider);
}

// A Hive-like provider that reports its metastore address, or fails.
class FakeHiveProvider : public FakeProvider, public IMetaStoreProvider {
 public:
  FakeHiveProvider() { kind = DBSourceType::Hive; }
  IMetaStoreProvider* MetaStore() override { return this; }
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
