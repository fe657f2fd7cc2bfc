// The one writer of column lines: every Corvane and Flink column line of the
// scripts is written here from a mapped column.
#pragma once

#include <string>

#include "model/mapped.h"
#include "source/base.h"

namespace cddl {

// "  <name> <type> [<aggregate> ]NULL|NOT NULL <default> COMMENT \"...\"",
// appended to `out`.
void AppendCorvaneColumnLine(std::string& out, const MappedColumn& column);
// "  <name> <flink type> NULL|NOT NULL"; nothing for a column without a
// Flink type.
void AppendFlinkColumnLine(std::string& out, const MappedColumn& column);

// The lines of one column as `provider` maps it.
std::string FormatCorvaneColumnDef(const IDBSourceProvider& provider, const Table& table,
                                   const Column& column);
std::string FormatFlinkColumnDef(const IDBSourceProvider& provider, const Table& table,
                                 const Column& column);

}  // namespace cddl
