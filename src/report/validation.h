// The source side of a validation (-validate), as validation-source.csv
// beside the scripts: what was read of each table (the rule, the source
// table or its shards, the check, the value, when it was read), and every
// check left out or failed with the reason.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "map/validation.h"

namespace cddl {

inline constexpr std::string_view kValidationSourceFile = "validation-source.csv";

// RFC 4180, CRLF line ends: a header row, then one row per check of every
// table, tables in rule order.
std::string ValidationSourceCsv(const std::vector<ValidatedTable>& tables);

}  // namespace cddl
