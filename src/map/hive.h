// The Hive column mapping: every column nullable (Hive enforces no NOT
// NULL), decimals clamped, the rest by name, STRING for complex types.
#pragma once

#include "map/column.h"

namespace cddl {

MappedColumn MapHiveColumn(const Table& table, const Column& column, const MapOptions& options);

}  // namespace cddl
