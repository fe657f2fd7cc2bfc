// Placeholder until the MySQL reader lands.
#include "source/mysql.h"

#include "common/error.h"

namespace cddl {
MySQLSource::MySQLSource(Config& config) : DBSource(config) {
  for (TableRule& rule : config.TableRules) rule.SchemaPattern = ".*";
}
MySQLSource::MySQLSource(Config& config, std::unique_ptr<db::Connection> connection)
    : MySQLSource(config) { db = std::move(connection); }
IDBSourceProvider& MySQLSource::Build() { throw Error("mysql: not built yet"); }
std::vector<std::string> MySQLSource::Databases() { throw Error("mysql: not built yet"); }
void MySQLSource::InitDB() { throw Error("mysql: not built yet"); }
std::vector<SampleRow> MySQLSource::Sample(const std::string&, const std::string&, const std::string&, int64_t) { throw Error("mysql: not built yet"); }
std::vector<std::string> MySQLSource::Schemas(const std::string&) { return {}; }
std::vector<std::string> MySQLSource::Tables(const std::string&, const std::string&) { throw Error("mysql: not built yet"); }
std::string MySQLSource::FormatFlinkColumnDef(const Table&, Column&) { throw Error("mysql: not built yet"); }
std::string MySQLSource::FormatCorvaneColumnDef(const Table&, Column&) { throw Error("mysql: not built yet"); }
}  // namespace cddl
