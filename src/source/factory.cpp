/*
 * Maps the configured source kind to a newly made source object, giving each kind the same
 * configuration.
 */
#include "source/base.h"
#include "source/clickhouse.h"
#include "source/hive.h"
#include "source/mysql.h"
#include "source/oracle.h"
#include "source/pgsql.h"
#include "source/sqlserver.h"
#include "source/tidb.h"

namespace cddl {

std::unique_ptr<IDBSource> Create(const Config& config) {
  switch (config.DBType) {
    case DBSourceType::MySQL:
      return std::make_unique<MySQLSource>(config);
    case DBSourceType::TiDB:
      return std::make_unique<TiDBSource>(config);
    case DBSourceType::PgSQL:
      return std::make_unique<PostgreSQLSource>(config);
    case DBSourceType::Oracle:
      return std::make_unique<OracleSource>(config);
    case DBSourceType::SQLServer:
      return std::make_unique<SQLServerSource>(config);
    case DBSourceType::ClickHouse:
      return std::make_unique<ClickHouseSource>(config);
    case DBSourceType::Hive:
      return std::make_unique<HiveSource>(config);
    // None, like a value outside the enumeration, ends in a null pointer and no exception, so
    // callers must test the result. Without a default label, compilers can warn here when a new
    // kind has no case.
    case DBSourceType::None:
      break;
  }
  return nullptr;
}

}  // namespace cddl
