// The MySQL column mapping (MySQL, MariaDB and TiDB): integer types keep
// their display width and widen one size when unsigned, bit widths pick an
// integer, decimals keep their digits up to what Corvane takes, dates and
// bit literals of defaults are read and written anew.
#pragma once

#include "map/column.h"

namespace cddl {

MappedColumn MapMySQLColumn(const Table& table, const Column& column, const MapOptions& options);

}  // namespace cddl
