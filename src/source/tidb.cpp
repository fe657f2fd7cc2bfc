// Placeholder until the TiDB source lands.
#include "source/tidb.h"

#include "common/error.h"

namespace cddl {
TiDBSource::TiDBSource(Config& config) : MySQLSource(config) {}
TiDBSource::TiDBSource(Config& config, std::unique_ptr<db::Connection> connection)
    : MySQLSource(config, std::move(connection)) {}
std::optional<PropertyMap> TiDBSource::GetFlinkSpecialProps(const TableRule&) { throw Error("tidb: not built yet"); }
std::string TiDBSource::pdInstance() { throw Error("tidb: not built yet"); }
}  // namespace cddl
