// Key selection: which key each output writes a table with, and the column
// order that puts the key columns first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/types.h"
#include "select/selection.h"

namespace cddl {

// What key selection gives: the key column names (empty when the table has
// no usable key) and the columns, as indices into the table's column list,
// with the key columns first.
struct KeySelection {
  std::vector<std::string> keyNames;
  std::vector<uint32_t> columns;
};

// Picks the first constraint of `keyColumns` (in order of first occurrence)
// none of whose columns is nullable (IS_NULLABLE exactly "YES") and moves
// its columns to the front of `columns` (indices into `all`), in key order;
// the other columns keep their order. A key name no column holds is left
// out of the key, and a column that shares a chosen key column's name is
// left out of the order. With no such constraint: no key names and the
// columns as given.
KeySelection ChooseKey(const std::vector<const KeyColumnUsage*>& keyColumns,
                       const std::vector<const Column*>& all, const std::vector<uint32_t>& columns);

// ChooseKey over the primary key, else the other keys (never the other keys
// when the primary key exists but does not qualify).
KeySelection ChoosePrimaryOrUniqueKey(const TableColumns& table,
                                      const std::vector<uint32_t>& columns);

// The key and column order of each output of the converter set. Each output
// orders the columns from the order of the one before it in the set (target
// tables, external tables, Flink jobs): the Corvane table by its primary or
// unique key, the external table by its unique key, the Flink tables by the
// primary or unique key again. An output not in the set is left empty.
struct OutputKeys {
  KeySelection corvane, external, flink;
};
OutputKeys KeysOf(const TableColumns& table, int converterSet);

}  // namespace cddl
