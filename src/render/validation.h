// The validation scripts (corvane-validate.*.sql): per Corvane table one
// SELECT that computes on the loaded table what the source's values were
// read for, and returns one row per check: target_database, target_table,
// check_name, source_value, corvane_value and result ("ok" or "DIFFERS").
// The source's values stand in as literals. Only query SQL that Corvane
// answers in MySQL's dialect: SELECT, COUNT, SUM, MIN, MAX, CHAR_LENGTH,
// CAST, CASE and UNION ALL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "map/validation.h"
#include "render/base.h"

namespace cddl {

inline constexpr std::string_view kValidatePrefix = "corvane-validate";

// The statement of one table; a table whose read failed says DIFFERS on
// every check. None for a table without a check made.
std::string ValidationStatement(const ValidatedTable& table);

// The statements of `tables`, in their (rule) order, to the all-statements
// list and to each rule's.
void WriteValidationScripts(const std::vector<ValidatedTable>& tables, StatementSink& sink);

}  // namespace cddl
