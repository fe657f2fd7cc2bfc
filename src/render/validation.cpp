#include "render/validation.h"

#include <fmt/format.h>

#include "common/quote.h"
#include "db/connection.h"

namespace cddl {
namespace {

// Texts between single quotes as Corvane reads them: a backslash escapes.
void AppendText(std::string& out, std::string_view text) {
  static constexpr db::Dialect kCorvane{.backslashEscapes = true};
  db::AppendLiteral(std::string(text), kCorvane, out);
}

// What the check computes on the Corvane table.
std::string Expression(const ValidationCheck& check) {
  std::string column = QuoteName(check.aggregate.column);
  switch (check.aggregate.what) {
    case Aggregate::kRows: return "COUNT(*)";
    case Aggregate::kSum: return fmt::format("SUM({})", column);
    case Aggregate::kLengthSum: return fmt::format("SUM(CHAR_LENGTH({}))", column);
    case Aggregate::kMin: return fmt::format("MIN({})", column);
    case Aggregate::kMax: return fmt::format("MAX({})", column);
    case Aggregate::kTrueCount: return fmt::format("COUNT(CASE WHEN {} THEN 1 END)", column);
    case Aggregate::kNonNullCount: return fmt::format("COUNT({})", column);
  }
  return {};
}

// The source's value as a literal of the Corvane type compared: a number
// as it stands (an exact literal: the value was read as a number), a date
// cast from its text.
std::string Literal(const ValidationCheck& check) {
  const std::string& value = *check.sourceValue;
  if (check.compare == Compare::kNumber) return value;
  std::string out = "CAST(";
  AppendText(out, value);
  // A fraction of a second needs its digits kept: CAST AS DATETIME may
  // drop them.
  if (check.compare == Compare::kDate) out += " AS DATE)";
  else out += value.find('.') != std::string::npos ? " AS DATETIME(6))" : " AS DATETIME)";
  return out;
}

}  // namespace

std::string ValidationStatement(const ValidatedTable& table) {
  std::string relation = QuoteName(table.database) + "." + QuoteName(table.name);
  std::string names;
  AppendText(names, table.database);
  names += " AS target_database, ";
  AppendText(names, table.name);
  names += " AS target_table, ";
  std::string sql;
  for (const ValidationCheck& check : table.checks) {
    if (!check.leftOut.empty()) continue;
    if (!sql.empty()) sql += "\nUNION ALL\n";
    std::string expression = Expression(check);
    sql += "SELECT ";
    sql += names;
    AppendText(sql, check.name);
    sql += " AS check_name, ";
    if (check.sourceValue && !table.failure) AppendText(sql, *check.sourceValue);
    else sql += "NULL";
    fmt::format_to(std::back_inserter(sql), " AS source_value, CAST({} AS CHAR) AS corvane_value, ",
                   expression);
    if (table.failure)
      sql += "'DIFFERS'";
    else if (!check.sourceValue)
      fmt::format_to(std::back_inserter(sql), "CASE WHEN {} IS NULL THEN 'ok' ELSE 'DIFFERS' END",
                     expression);
    else
      fmt::format_to(std::back_inserter(sql), "CASE WHEN {} = {} THEN 'ok' ELSE 'DIFFERS' END",
                     expression, Literal(check));
    fmt::format_to(std::back_inserter(sql), " AS result FROM {}", relation);
  }
  return sql;
}

void WriteValidationScripts(const std::vector<ValidatedTable>& tables, StatementSink& sink) {
  const std::string* rule = nullptr;
  for (const ValidatedTable& table : tables) {
    std::string statement = ValidationStatement(table);
    if (statement.empty()) continue;
    if (rule == nullptr || *rule != table.rule) {
      rule = &table.rule;
      sink.BeginRule(table.rule);
    }
    sink.ToAll(statement);
    sink.ToRule(statement);
  }
}

}  // namespace cddl
