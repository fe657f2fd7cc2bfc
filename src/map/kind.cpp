/*
 * Holds one constant set of traits per source kind and hands it out by reference. Callers go from
 * the configured kind through TraitsOf to the set, then read its fields or call its column mapper
 * and time zone test through the stored function pointers. A field that a set does not name keeps
 * the default from SourceTraits, so Hive, for one, has a null zonedTime.
 */
#include "map/kind.h"

#include <array>
#include <string>

#include "common/error.h"
#include "common/text.h"
#include "map/clickhouse.h"
#include "map/hive.h"
#include "map/mysql.h"
#include "map/oracle.h"
#include "map/pgsql.h"
#include "map/sqlserver.h"

namespace cddl {
namespace {

// The converters are bits of one int, which KeysOf tests one by one with &.
constexpr int kAllConverters = kCorvaneConverter | kExternalConverter | kFlinkConverter;

// The column types whose values a load converts between time zones.
bool MySQLZoned(const Column& column) { return ToLowerAscii(column.DATA_TYPE) == "timestamp"; }
// PostgreSQL's "timestamp with time zone", Oracle's "TIMESTAMP(6) WITH
// [LOCAL] TIME ZONE"; not "timestamp without time zone".
bool ZoneInTypeName(const Column& column) {
  // Lowered first because PostgreSQL writes the name in small letters and Oracle in capitals.
  std::string type = ToLowerAscii(column.DATA_TYPE);
  // Two searches are needed, as "local" splits the first phrase. "timestamp without time zone"
  // matches neither: "out" stands between "with" and the blank.
  return type.find("with time zone") != std::string::npos ||
         type.find("with local time zone") != std::string::npos;
}
bool SQLServerZoned(const Column& column) {
  return ToLowerAscii(column.DATA_TYPE) == "datetimeoffset";
}
bool ClickHouseZoned(const Column& column) {  // DateTime('Europe/Berlin')
  // Matched with its case kept, and anywhere in the text, so a wrapped Nullable(DateTime('UTC'))
  // counts too. DateTime64(3) names no zone, has no quote and does not count.
  std::string_view type = column.DATA_TYPE;
  return type.find("DateTime") != std::string_view::npos && type.find('\'') != std::string_view::npos;
}

constexpr SourceTraits kMySQL{.map = MapMySQLColumn,
                              .converters = kAllConverters,
                              .externalEngine = "mysql",
                              .flinkConnector = "mysql-cdc",
                              .flinkServerIds = true,
                              .pipelineSource = "mysql",
                              .zonedTime = MySQLZoned};
// The Flink jobs reach the cluster through the placement driver.
constexpr SourceTraits kTiDB{.map = MapMySQLColumn,
                             .converters = kAllConverters,
                             .externalEngine = "mysql",
                             .flinkConnector = "tidb-cdc",
                             .flinkConnectsToHost = false,
                             .zonedTime = MySQLZoned};
// Designated initializers must follow the order in which SourceTraits declares its fields. With
// the external converter bit left out, externalEngine stays empty.
constexpr SourceTraits kPostgreSQL{.map = MapPostgreSQLColumn,
                                   .converters = kCorvaneConverter | kFlinkConverter,
                                   .combineSchemaName = true,
                                   .flinkConnector = "postgres-cdc",
                                   .pipelineSource = "postgres",
                                   .pipelineReadsSlot = true,
                                   .zonedTime = ZoneInTypeName};
constexpr SourceTraits kSQLServer{.map = MapSQLServerColumn,
                                  .converters = kCorvaneConverter | kFlinkConverter,
                                  .combineSchemaName = true,
                                  .flinkConnector = "sqlserver-cdc",
                                  .zonedTime = SQLServerZoned};
constexpr SourceTraits kOracle{.map = MapOracleColumn,
                               .converters = kCorvaneConverter | kFlinkConverter,
                               .combineSchemaName = true,
                               .flinkConnector = "oracle-cdc",
                               .zonedTime = ZoneInTypeName};
// A plain MergeTree's key does not make rows unique; a summing table
// aggregates. ClickHouse has no Flink jobs.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kClickHouseEngines{{
    {"MergeTree", "DUPLICATE KEY"},
    {"SummingMergeTree", "AGGREGATE KEY"},
}};
// engineKeyModels is a span that only points at kClickHouseEngines, so that array must have static
// storage.
constexpr SourceTraits kClickHouse{.map = MapClickHouseColumn,
                                   .converters = kCorvaneConverter,
                                   .engineKeyModels = kClickHouseEngines,
                                   .flinkConnector = "jdbc",
                                   .zonedTime = ClickHouseZoned};
// Hive keys do not make rows unique; the external tables read through the
// metastore; the Flink job reads the Hive table itself.
constexpr SourceTraits kHive{.map = MapHiveColumn,
                             .converters = kAllConverters,
                             .keyModel = "DUPLICATE KEY",
                             .externalEngine = "hive",
                             .externalThroughResource = true,
                             .flinkReadsSourceTable = false};

}  // namespace

// Engine names are compared whole: "SummingMergeTree" gives AGGREGATE KEY although it contains
// "MergeTree", and "ReplacingMergeTree", which is not listed, falls through to the kind's
// keyModel, here the default PRIMARY KEY.
std::string_view SourceTraits::KeyModel(std::string_view engine) const {
  for (const auto& [name, model] : engineKeyModels)
    if (name == engine) return model;
  return keyModel;
}

// The returned reference is to a constant with static storage, so a caller may keep it, as
// ColumnMapping does.
const SourceTraits& TraitsOf(DBSourceType kind) {
  switch (kind) {
    case DBSourceType::MySQL: return kMySQL;
    case DBSourceType::TiDB: return kTiDB;
    case DBSourceType::PgSQL: return kPostgreSQL;
    case DBSourceType::SQLServer: return kSQLServer;
    case DBSourceType::Oracle: return kOracle;
    case DBSourceType::ClickHouse: return kClickHouse;
    case DBSourceType::Hive: return kHive;
    case DBSourceType::None: break;
  }
  // Reached for None and for a value outside the enumeration, since each other case returns.
  throw Error(ErrorKind::Configuration, "no source kind to map the columns of");
}

std::string PipelineKindNames() {
  std::string names;
  // The order here is the order of the names in the text. The list is kept by hand: a new kind
  // with a pipeline source must be added, or its name is missing.
  for (DBSourceType kind : {DBSourceType::MySQL, DBSourceType::PgSQL, DBSourceType::Oracle,
                            DBSourceType::SQLServer, DBSourceType::ClickHouse, DBSourceType::Hive,
                            DBSourceType::TiDB}) {
    // TiDB shares MySQL's mapper but sets no pipelineSource, so it is skipped.
    if (TraitsOf(kind).pipelineSource.empty()) continue;
    if (!names.empty()) names += " and ";
    names += ToString(kind);
  }
  return names;
}

}  // namespace cddl
