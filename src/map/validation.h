// What a validation checks of each selected table: the row count and one
// check per column, chosen by the column's Corvane type, and the source's
// value of each once read (a merged table's shards combined). Values, never
// SQL text: the validation scripts and the source report are rendered
// from these.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "map/kind.h"
#include "map/table.h"
#include "source/validation_read.h"

namespace cddl {

// How the scripts compare a check's two values.
enum class Compare : uint8_t { kNumber, kDate, kDateTime };

struct ValidationCheck {
  // "rows", "sum(c)", "length_sum(c)", "min(c)", "max(c)", "true_count(c)"
  // or "non_null(c)".
  std::string name = {};
  AggregateOf aggregate = {};
  Compare compare = Compare::kNumber;
  // Why the check is left out, for a check whose two sides can differ for
  // a correct load; empty for a check that is made.
  std::string leftOut = {};
  // The source's value once read; none for NULL (a sum of no values).
  std::optional<std::string> sourceValue = {};
};

struct ValidatedTable {
  std::string rule;  // the rule's Seq
  // The Corvane table's names, as the other scripts write them.
  std::string database = {};
  std::string name = {};
  // The source tables read: the table, or every shard merged into it.
  std::vector<const Table*> sources = {};
  std::vector<ValidationCheck> checks = {};
  // The server's message when it refused a read: the table's checks fail.
  std::optional<std::string> failure = {};
  std::string readAt = {};
};

// The checks of `table`: "rows" first, then each column's in column order.
ValidatedTable PlanValidation(const MappedTable& table, const SourceTraits& traits);

// The aggregates of the checks `table` makes, in check order.
std::vector<AggregateOf> ValidationAggregates(const ValidatedTable& table);

// Sets the source's values of `table` from one read per source table (in
// the order of `sources`): counts and sums added, extremes of extremes; a
// sum or an extreme of a shard without rows counts as none. A failed read
// fails the table. A check whose value is not of its form (a number, or a
// date or date-time) is left out, saying so.
void SetSourceValues(ValidatedTable& table, std::span<const AggregateValues> reads,
                     std::string readAt);

// The sum of two decimal numbers ("-12.50", ".5"), exactly; nullopt when
// either is not one.
std::optional<std::string> AddDecimals(std::string_view a, std::string_view b);

}  // namespace cddl
