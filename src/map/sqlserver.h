// The SQL Server column mapping: tinyint widened (it holds 0 to 255),
// floats by their precision, decimals clamped in both lines, date and time
// defaults read from SQL Server's literals.
#pragma once

#include "map/column.h"

namespace cddl {

MappedColumn MapSQLServerColumn(const Table& table, const Column& column,
                                const MapOptions& options);

}  // namespace cddl
