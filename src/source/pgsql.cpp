// Placeholder until the PostgreSQL reader lands.
#include "source/pgsql.h"

#include "common/error.h"

namespace cddl {
PostgreSQLSource::PostgreSQLSource(Config& config) : DBSource(config) {}
IDBSourceProvider& PostgreSQLSource::Build() { throw Error("pgsql: not built yet"); }
std::vector<std::string> PostgreSQLSource::Databases() { throw Error("pgsql: not built yet"); }
void PostgreSQLSource::InitDB() { throw Error("pgsql: not built yet"); }
void PostgreSQLSource::SwitchDB(const std::string&) { throw Error("pgsql: not built yet"); }
std::vector<SampleRow> PostgreSQLSource::Sample(const std::string&, const std::string&, const std::string&, int64_t) { throw Error("pgsql: not built yet"); }
std::vector<std::string> PostgreSQLSource::Schemas(const std::string&) { throw Error("pgsql: not built yet"); }
std::vector<std::string> PostgreSQLSource::Tables(const std::string&, const std::string&) { throw Error("pgsql: not built yet"); }
std::string PostgreSQLSource::FormatFlinkColumnDef(const Table&, Column&) { throw Error("pgsql: not built yet"); }
std::string PostgreSQLSource::FormatCorvaneColumnDef(const Table&, Column&) { throw Error("pgsql: not built yet"); }
}  // namespace cddl
