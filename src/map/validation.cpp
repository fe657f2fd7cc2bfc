/*
 * Plans which aggregates of a mapped table are compared between source and target, and folds the
 * source's answers, one read per source table, into one value per check. PlanValidation makes the
 * checks, ValidationAggregates lists what to read for them, and SetSourceValues takes the answers
 * back by position, so they run in that order and the checks must not change in between. Numbers
 * stay decimal text and are added digit by digit, so a sum neither overflows nor is rounded.
 */
#include "map/validation.h"

#include <fmt/format.h>

#include <algorithm>


namespace cddl {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The check of a column by its Corvane type, before what its mapping
// changed is weighed.
enum class Kind { kSum, kLength, kExtremes, kTrue, kNonNull };

Kind KindOf(const MappedColumn& column) {
  std::string_view type = column.type;
  // The name must be the whole type or be followed by "(": "INT(11)" is summed, while a longer
  // name that merely begins with INT is not. The comparison is by case, so types must come in
  // upper case.
  for (std::string_view integer : {"TINYINT", "SMALLINT", "INT", "BIGINT", "LARGEINT"})
    if (type == integer || StartsWith(type, std::string(integer) + "("))
      return Kind::kSum;
  if (StartsWith(type, "DECIMAL")) return Kind::kSum;
  if (type == "STRING" || StartsWith(type, "VARCHAR") || StartsWith(type, "CHAR"))
    return Kind::kLength;
  if (type == "DATE" || type == "DATETIME" || StartsWith(type, "DATETIME("))
    return Kind::kExtremes;
  if (type == "BOOLEAN") return Kind::kTrue;
  // What is left, such as DOUBLE, JSON or ARRAY<INT>, has only its non-null values counted.
  return Kind::kNonNull;
}

// Why the check of `kind` can differ for a correct load of `column`; empty
// when it cannot.
std::string Unsafe(Kind kind, const MappedColumn& column, bool zoned) {
  // This check looks at whether a value is there, not at what it is, so no change of type or zone
  // matters to it.
  if (kind == Kind::kNonNull) return {};
  if (!column.typeRule.empty())
    return fmt::format("type rule [{}] sets the type, which may narrow the values",
                       column.typeRule);
  if (column.changes & kTypeFellBack)
    return "the type fell back to STRING: the text is not the source's value";
  if (kind == Kind::kSum && (column.changes & (kPrecisionClamped | kScaleCut | kNoSourcePrecision)))
    return "the decimal's precision or scale changes: values may be rounded";
  if (kind == Kind::kExtremes && zoned) return "a time zone conversion changes the values";
  return {};
}

// A decimal number: sign, integer digits and fraction digits.
struct Decimal {
  bool negative = false;
  std::string digits;  // integer and fraction digits, no point
  size_t scale = 0;    // how many of them are fraction digits
};

// "-12.50" gives negative, digits "1250" and scale 2. "5." and ".5" are numbers too; an empty
// text, a lone sign or point, and an exponent as in "1e5" are not.
std::optional<Decimal> ParseDecimal(std::string_view text) {
  Decimal out;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    out.negative = text[0] == '-';
    text.remove_prefix(1);
  }
  size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  for (std::string_view part : {whole, fraction})
    if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
  out.digits = std::string(whole) + std::string(fraction);
  out.scale = fraction.size();
  return out;
}

// |a| compared with |b|, both of one scale and length.
int CompareDigits(const std::string& a, const std::string& b) { return a.compare(b); }

std::string FormatDecimal(bool negative, std::string digits, size_t scale) {
  while (digits.size() <= scale) digits.insert(digits.begin(), '0');
  // One digit always stays before the point: in "00050" with scale 2 the first nonzero digit is at
  // 3, but only 5 - 2 - 1 = 2 digits may go, which gives "0.50".
  size_t first = digits.find_first_not_of('0');
  size_t keep = std::min(first == std::string::npos ? digits.size() : first, digits.size() - scale - 1);
  digits.erase(0, keep);
  if (scale > 0) digits.insert(digits.size() - scale, ".");
  // A zero loses its sign, so that "-1" and "1" add up to "0" and not "-0".
  bool zero = digits.find_first_not_of("0.") == std::string::npos;
  return (negative && !zero ? "-" : "") + digits;
}

bool IsTemporal(std::string_view text) { return text.size() >= 10 && text[4] == '-' && text[7] == '-'; }

}  // namespace

std::optional<std::string> AddDecimals(std::string_view textA, std::string_view textB) {
  std::optional<Decimal> a = ParseDecimal(textA), b = ParseDecimal(textB);
  if (!a || !b) return std::nullopt;
  // Once both have one scale and one width, digits of the same index have the same weight and text
  // order is order of magnitude. "-12.50" and ".5" become "01250" and "00050"; their signs differ,
  // so the result is "01200", written "-12.00".
  size_t scale = std::max(a->scale, b->scale);
  a->digits.append(scale - a->scale, '0');
  b->digits.append(scale - b->scale, '0');
  // The extra leading digit takes the last carry: "99" and "1" are added as "099" and "001".
  size_t width = std::max(a->digits.size(), b->digits.size()) + 1;
  a->digits.insert(0, width - a->digits.size(), '0');
  b->digits.insert(0, width - b->digits.size(), '0');
  std::string out(width, '0');
  bool negative = a->negative;
  if (a->negative == b->negative) {
    int carry = 0;
    for (size_t i = width; i-- > 0;) {
      int sum = (a->digits[i] - '0') + (b->digits[i] - '0') + carry;
      out[i] = static_cast<char>('0' + sum % 10);
      carry = sum / 10;
    }
  } else {
    // The larger magnitude less the smaller, with the larger one's sign.
    if (CompareDigits(a->digits, b->digits) < 0) {
      // The sign was taken from a before the swap, so it has to be taken again.
      std::swap(a, b);
      negative = a->negative;
    }
    int borrow = 0;
    for (size_t i = width; i-- > 0;) {
      // The difference can be as low as 0 - 9 - 1 = -10; adding 10 before the remainder keeps the
      // digit from going negative. No borrow is left at the end, as a is not the smaller.
      int diff = (a->digits[i] - '0') - (b->digits[i] - '0') - borrow;
      borrow = diff < 0;
      out[i] = static_cast<char>('0' + (diff + 10) % 10);
    }
  }
  return FormatDecimal(negative, std::move(out), scale);
}

ValidatedTable PlanValidation(const MappedTable& table, const SourceTraits& traits) {
  ValidatedTable out{.rule = table.ruled->Rule->Seq, .database = table.database,
                     .name = table.name};
  if (table.source->ShardTables.empty()) out.sources.push_back(table.source->Table);
  else out.sources = table.source->ShardTables;
  // This must stay the first check: SetSourceValues takes the first value of a read as its row
  // count.
  out.checks.push_back({.name = "rows", .aggregate = {Aggregate::kRows}});
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const MappedColumn& column = table.columns[i];
    std::string name(column.name);
    // Mapped and source columns are paired by index, so both lists must have the same columns in
    // the same order. Without a zonedTime function no column counts as zoned.
    bool zoned = traits.zonedTime != nullptr && traits.zonedTime(*table.source->Columns[i]);
    Kind kind = KindOf(column);
    auto add = [&](std::string_view check, Aggregate what, Compare compare,
                   std::string leftOut = {}) {
      out.checks.push_back({.name = fmt::format("{}({})", check, name),
                            .aggregate = {what, name},
                            .compare = compare,
                            .leftOut = std::move(leftOut)});
    };
    std::string unsafe = Unsafe(kind, column, zoned);
    Compare extremes = column.type == "DATE" ? Compare::kDate : Compare::kDateTime;
    // A check with a reason against it is still listed, carrying that reason, and a non_null check
    // is made beside it. A zoned DATETIME column thus gets min and max, both left out, and
    // non_null.
    switch (kind) {
      case Kind::kSum: add("sum", Aggregate::kSum, Compare::kNumber, unsafe); break;
      case Kind::kLength: add("length_sum", Aggregate::kLengthSum, Compare::kNumber, unsafe); break;
      case Kind::kTrue: add("true_count", Aggregate::kTrueCount, Compare::kNumber, unsafe); break;
      case Kind::kExtremes:
        add("min", Aggregate::kMin, extremes, unsafe);
        add("max", Aggregate::kMax, extremes, unsafe);
        break;
      case Kind::kNonNull: break;
    }
    // Whatever the mapping makes of a value, NULL stays NULL.
    if (kind == Kind::kNonNull || !unsafe.empty())
      add("non_null", Aggregate::kNonNullCount, Compare::kNumber);
  }
  return out;
}

std::vector<AggregateOf> ValidationAggregates(const ValidatedTable& table) {
  std::vector<AggregateOf> out;
  for (const ValidationCheck& check : table.checks)
    if (check.leftOut.empty()) out.push_back(check.aggregate);
  return out;
}

void SetSourceValues(ValidatedTable& table, std::span<const AggregateValues> reads,
                     std::string readAt) {
  table.readAt = std::move(readAt);
  for (const AggregateValues& read : reads)
    if (read.failure) {
      table.failure = *read.failure;
      return;
    }
  // Collected here and marked after the last read: setting leftOut inside the loop would make the
  // next shard skip the check, and the values after it would go to the wrong checks.
  std::vector<ValidationCheck*> malformed;
  for (size_t r = 0; r < reads.size(); ++r) {
    const AggregateValues& read = reads[r];
    // The count of rows comes first; a shard without rows has no sum and
    // no extremes, whatever its server answers for them.
    bool empty = !read.values.empty() && read.values[0] == "0";
    size_t at = 0;
    for (ValidationCheck& check : table.checks) {
      if (!check.leftOut.empty()) continue;
      // Only checks that are made use up a value, just as ValidationAggregates lists them. A read
      // with too few values throws here.
      std::optional<std::string> value = read.values.at(at++);
      Aggregate what = check.aggregate.what;
      bool counted = what == Aggregate::kRows || what == Aggregate::kTrueCount ||
                     what == Aggregate::kNonNullCount;
      if (empty && !counted) value.reset();
      if (!value) {
        // A count over no rows may come back as NULL and is then zero; a sum or an extreme without
        // a value adds nothing to what other shards gave.
        if (counted) value = "0";
        else continue;
      }
      bool temporal = what == Aggregate::kMin || what == Aggregate::kMax;
      if (temporal ? !IsTemporal(*value) : !ParseDecimal(*value)) {
        // Such as the sum of an interval: no literal of the script's can
        // stand for it. Its text stays at the source.
        malformed.push_back(&check);
        continue;
      }
      if (temporal) {
        *value = TemporalText(*value);
        if (check.compare == Compare::kDate) value->resize(10);
      }
      if (r == 0 || !check.sourceValue) {
        check.sourceValue = std::move(value);
      } else if (temporal) {
        // Texts of one form order as their dates do.
        bool earlier = *value < *check.sourceValue;
        // A minimum is replaced by an earlier text, a maximum by one that is not earlier.
        if (earlier == (what == Aggregate::kMin)) check.sourceValue = std::move(value);
      } else {
        // Both texts have passed ParseDecimal or come from an earlier sum, so there is a result.
        // Shards with "10.5" and "2.25" give "12.75".
        check.sourceValue = AddDecimals(*check.sourceValue, *value);
      }
    }
  }
  // A check is in the list once per shard that gave a bad answer; repeating the step changes
  // nothing. The value is dropped because it would cover only some of the shards.
  for (ValidationCheck* check : malformed) {
    bool temporal = check->aggregate.what == Aggregate::kMin ||
                    check->aggregate.what == Aggregate::kMax;
    check->leftOut = fmt::format("the source's answer is not a {}", temporal ? "date" : "number");
    check->sourceValue.reset();
  }
}

}  // namespace cddl
