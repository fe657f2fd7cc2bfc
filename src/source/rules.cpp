// Placeholder until the rule matching lands.
#include "source/base.h"

namespace cddl {
void DBSource::calculateRuledTablesMap(const std::vector<Table*>&, const std::vector<Column*>&, const std::vector<KeyColumnUsage*>&, const Time&) {}
}  // namespace cddl
