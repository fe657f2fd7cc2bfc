#include <fmt/format.h>

#include "common/error.h"
#include "source/base.h"
#include "source/clickhouse.h"
#include "source/mysql.h"
#include "source/oracle.h"
#include "source/pgsql.h"
#include "source/sqlserver.h"
#include "source/tidb.h"

namespace cddl {
namespace {

// A kind whose catalog reader this build does not have yet: it answers the
// kind's constants but refuses to connect, rather than pretend to work.
class PendingSource : public DBSource {
 public:
  struct Answers {
    int converters;
    bool combineSchemaName;
    std::string_view connector;
  };

  PendingSource(Config& config, Answers answers)
      : DBSource(config), answers_(answers) {}

  void InitDB() override {
    throw Error(fmt::format(
        "source type '{}' is not yet supported by this build of corvane-ddl",
        ToString(config.DBType)));
  }
  IDBSourceProvider& Build(const Time&) override { InitDB(); return *this; }
  std::vector<std::string> Databases() override { InitDB(); return {}; }
  std::vector<SampleRow> Sample(const std::string&, const std::string&,
                                const std::string&, int64_t) override {
    InitDB();
    return {};
  }
  std::vector<std::string> Schemas(const std::string&) override { InitDB(); return {}; }
  std::vector<std::string> Tables(const std::string&, const std::string&) override {
    InitDB();
    return {};
  }

  bool CombineSchemaName() const override { return answers_.combineSchemaName; }
  std::string FormatFlinkColumnDef(const Table&, Column&) override { InitDB(); return {}; }
  std::string FormatCorvaneColumnDef(const Table&, Column&) override { InitDB(); return {}; }
  std::string GetFlinkConnectorName() const override {
    return std::string(answers_.connector);
  }
  std::optional<PropertyMap> GetFlinkSpecialProps(const TableRule&) override {
    return std::nullopt;
  }
  int ResultConventers() const override { return answers_.converters; }

 protected:
  std::unique_ptr<db::Connection> openConnection(const std::string&) override {
    InitDB();
    return nullptr;
  }

 private:
  Answers answers_;
};

constexpr int kAllConverters = kCorvaneConverter | kExternalConverter | kFlinkConverter;

}  // namespace

std::unique_ptr<IDBSource> Create(Config& config) {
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
      for (TableRule& rule : config.TableRules) rule.SchemaPattern = ".*";
      return std::make_unique<PendingSource>(
          config, PendingSource::Answers{kAllConverters, false, ""});
    case DBSourceType::None:
      break;
  }
  return nullptr;
}

}  // namespace cddl
