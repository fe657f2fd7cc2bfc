// The PostgreSQL column mapping: type names compared without case and
// underscores, numerics clamped to what Corvane takes (the widest when the
// source gives no precision), bit strings as integers of their width.
#pragma once

#include "map/column.h"

namespace cddl {

MappedColumn MapPostgreSQLColumn(const Table& table, const Column& column,
                                 const MapOptions& options);

}  // namespace cddl
