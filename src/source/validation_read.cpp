/*
 * Builds the single SELECT that reads a table's aggregates and tidies the date text that comes
 * back. AggregateStatement fills the forms of an AggregateDialect with quoted column names and
 * aliases the results c0, c1 and so on, in the order of the request. TemporalText trims fractions
 * so that values written with different precision compare equal.
 */
#include "source/validation_read.h"

#include <fmt/format.h>

namespace cddl {

std::string AggregateStatement(const AggregateDialect& dialect, const db::Connection& quote,
                               std::string_view relation,
                               const std::vector<AggregateOf>& aggregates) {
  std::string sql = "SELECT ";
  auto out = std::back_inserter(sql);
  for (size_t i = 0; i < aggregates.size(); ++i) {
    const AggregateOf& one = aggregates[i];
    std::string column = one.what == Aggregate::kRows ? "*" : quote.QuoteIdentifier(one.column);
    if (i > 0) sql += ", ";
    switch (one.what) {
      case Aggregate::kRows:
      case Aggregate::kNonNullCount:
        fmt::format_to(out, fmt::runtime(dialect.count), column);
        break;
      case Aggregate::kSum:
        fmt::format_to(out, fmt::runtime(dialect.sum), column);
        break;
      case Aggregate::kLengthSum:
        fmt::format_to(out, fmt::runtime(dialect.sum),
                       fmt::format(fmt::runtime(dialect.length), column));
        break;
      case Aggregate::kMin:
      case Aggregate::kMax:
        // The extreme is taken on the column's own type and only then turned into text; with SQL
        // Server's forms this gives CONVERT(varchar(27), MIN(column), 121).
        fmt::format_to(out, fmt::runtime(dialect.asText),
                       fmt::format("{}({})", one.what == Aggregate::kMin ? "MIN" : "MAX", column));
        break;
      case Aggregate::kTrueCount:
        // COUNT rather than SUM: no rows count 0, not NULL.
        fmt::format_to(out, fmt::runtime(dialect.count),
                       fmt::format("CASE WHEN {} THEN 1 END",
                                   fmt::format(fmt::runtime(dialect.isTrue), column)));
        break;
    }
    fmt::format_to(out, " AS c{}", i);
  }
  fmt::format_to(out, " FROM {}", relation);
  return sql;
}

std::string TemporalText(std::string_view text) {
  std::string out(text);
  // Only a fraction after the time of day: "hh:mm:ss.".
  size_t dot = out.find('.');
  if (dot == std::string::npos || dot < 19) return out;
  size_t end = out.find_last_not_of('0');
  // The search stops at the dot at the latest: a time ending in "09.1200" becomes "09.12", and
  // "09.000" loses the dot too.
  out.erase(end == dot ? dot : end + 1);
  return out;
}

}  // namespace cddl
