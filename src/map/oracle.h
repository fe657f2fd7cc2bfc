// The Oracle column mapping: NUMBER by its precision and scale (a boolean,
// an integer of the width, a decimal, or STRING where no fixed scale holds
// it), DATE and TIMESTAMP as date-times, zoned timestamps in Flink's
// TIMESTAMP_LTZ, intervals as seconds.
#pragma once

#include "map/column.h"

namespace cddl {

MappedColumn MapOracleColumn(const Table& table, const Column& column, const MapOptions& options);

}  // namespace cddl
