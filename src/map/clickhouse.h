// The ClickHouse column mapping: Nullable and LowCardinality unwrapped,
// unsigned integers one size wider, decimals clamped, arrays of mapped
// elements; a sorting key column is never NULL and a SummingMergeTree sums
// its other columns; literal defaults and now() carried over, other
// expressions dropped. A column of an AggregateFunction type cannot be
// carried over.
#pragma once

#include "map/column.h"

namespace cddl {

MappedColumn MapClickHouseColumn(const Table& table, const Column& column,
                                 const MapOptions& options);

}  // namespace cddl
