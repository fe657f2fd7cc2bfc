// Reading what a validation compares: a table's row count and per-column
// aggregates, all of them in one statement (one scan of the table), tables
// side by side on the catalog connections.
//
// Statements are read-only SELECTs; names reach them only through the
// connection's own identifier quoting. Only counts, sums, character lengths
// and date extremes leave the source: never a text value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/time.h"
#include "db/connection.h"
#include "model/table.h"

namespace cddl {

// What one aggregate reads; each gives one value, NULL when there is none
// (a sum or an extreme of no rows).
enum class Aggregate : uint8_t {
  kRows,          // how many rows
  kSum,           // the sum of a number column
  kLengthSum,     // the sum of a text column's lengths in characters
  kMin,           // a date or date-time column's extremes, as text
  kMax,
  kTrueCount,     // how many values of a boolean column are true
  kNonNullCount,  // how many values of a column are not NULL
};

struct AggregateOf {
  Aggregate what = Aggregate::kRows;
  std::string column = {};  // none for kRows
};

// How one kind's SQL writes the aggregates: each form holds "{}" where the
// quoted column (or "*" for the count of rows) goes.
struct AggregateDialect {
  std::string_view count = "COUNT({})";
  std::string_view sum = "SUM({})";
  std::string_view length = "CHAR_LENGTH({})";
  // A condition true for a true value.
  std::string_view isTrue = "{} <> 0";
  // An extreme as text: "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss[.fraction]".
  std::string_view asText = "{}";
  // A statement that succeeds on any live connection: after a failed
  // statement, it tells a table the server refused from a lost connection.
  std::string_view ping = "SELECT 1";
};

// The statement reading `aggregates` of `relation` (already quoted), every
// one in one scan, with `quote` for the column names.
std::string AggregateStatement(const AggregateDialect& dialect, const db::Connection& quote,
                               std::string_view relation,
                               const std::vector<AggregateOf>& aggregates);

// An extreme's text as the validation scripts compare it: a fraction of a
// second without its trailing zeros, none when it is zero.
std::string TemporalText(std::string_view text);

// One source table (a shard of a merged one reads on its own) and what to
// read of it.
struct AggregateRead {
  const Table* table = nullptr;
  std::vector<AggregateOf> aggregates = {};
};

// What a read gave: one value per aggregate, or the server's message when
// it refused the statement (a dropped table, no privilege).
struct AggregateValues {
  std::vector<std::optional<std::string>> values = {};
  std::optional<std::string> failure = {};
  Time readAt = {};  // when the answer came
};

}  // namespace cddl
