// Placeholder until the access layer lands.
#include "db/connection.h"

namespace cddl::db {
void Connection::Query(std::string_view, std::span<const Param>, const std::function<void(const Rows&)>&) {}
void Connection::Query(const Select&, const std::function<void(const Rows&)>&) {}
}  // namespace cddl::db
