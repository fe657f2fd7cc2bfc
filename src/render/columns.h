// The one writer of column lines: every Corvane and Flink column line of the
// scripts is rendered here from a mapped column.
#pragma once

#include <string>

#include "model/mapped.h"

namespace cddl {

// "  <name> <type> [<aggregate> ]NULL|NOT NULL [DEFAULT <value> ]COMMENT
// \"...\"", appended to `out`.
void AppendCorvaneColumnLine(std::string& out, const MappedColumn& column);
// "DEFAULT <value>" as the Corvane line writes it; empty for no default.
std::string DefaultClause(const MappedColumn& column);
// "  <name> <flink type> NULL|NOT NULL"; nothing for a column without a
// Flink type.
void AppendFlinkColumnLine(std::string& out, const MappedColumn& column);

}  // namespace cddl
