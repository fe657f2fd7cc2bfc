#include "map/clickhouse.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/error.h"
#include "common/text.h"
#include "db/clickhouse/types.h"

namespace cddl {
namespace {

constexpr std::string_view kLowCardinality = "LowCardinality(";

// Removes every `wrapper` from `type`, then the first ")" of what remains.
bool Unwrap(std::string& type, std::string_view wrapper) {
  if (type.find(wrapper) == std::string::npos) return false;
  for (size_t at; (at = type.find(wrapper)) != std::string::npos;) type.erase(at, wrapper.size());
  if (size_t close = type.find(')'); close != std::string::npos) type.erase(close, 1);
  return true;
}

struct NamedType {
  std::string_view source, corvane;
};
constexpr std::array kCorvaneTypes{
    NamedType{"Int8", "TINYINT"},       NamedType{"Int16", "SMALLINT"},
    NamedType{"UInt8", "SMALLINT"},     NamedType{"Int32", "INT"},
    NamedType{"UInt16", "INT"},         NamedType{"Int64", "BIGINT"},
    NamedType{"UInt32", "BIGINT"},      NamedType{"UInt64", "LARGEINT"},
    NamedType{"Float", "FLOAT"},        NamedType{"Float32", "FLOAT"},
    NamedType{"Float64", "DOUBLE"},     NamedType{"Double", "DOUBLE"},
    NamedType{"Date", "DATE"},          NamedType{"Date32", "DATE"},
    NamedType{"DateTime", "DATETIME"},  NamedType{"DateTime64", "DATETIME"},
    NamedType{"Timestamp", "DATETIME"},
};

// Maps a ClickHouse type (wrappers already removed) to its Corvane type;
// empty for a type without one. `precision` and `scale` are a decimal's.
std::string TransType(std::string_view type, uint64_t precision, uint64_t scale,
                      bool decimalV3) {
  if (type == "Decimal") return DecimalTypeName(ClampDecimal(precision, scale, decimalV3));
  if (type.size() >= 6 && type.starts_with("Array(")) {
    std::string inner(type.substr(6));
    if (size_t close = inner.find(')'); close != std::string::npos) inner.erase(close, 1);
    std::string element = TransType(inner, precision, scale, decimalV3);
    return element.empty() ? "ARRAY<STRING>" : fmt::format("ARRAY<{}>", element);
  }
  for (const NamedType& named : kCorvaneTypes)
    if (named.source == type) return std::string(named.corvane);
  return "";
}

// "Decimal(10, 2)" and the like inside a longer type text (an array of
// decimals): the first such type found.
std::optional<std::pair<uint64_t, uint64_t>> InnerDecimal(std::string_view type) {
  for (size_t at = type.find("Decimal"); at != std::string_view::npos;
       at = type.find("Decimal", at + 1)) {
    size_t open = type.find('(', at);
    if (open == std::string_view::npos) return std::nullopt;
    size_t close = type.find(')', open);
    if (close == std::string_view::npos) return std::nullopt;
    if (auto found = DecimalPrecisionScale(type.substr(at, close + 1 - at))) return found;
  }
  return std::nullopt;
}

// The length of a plain literal at the start of `text`: a number, or a
// single-quoted text with backslash escapes; 0 when there is none.
size_t LiteralLength(std::string_view text) {
  if (text.empty()) return 0;
  if (text[0] == '\'') {
    for (size_t i = 1; i < text.size(); ++i) {
      if (text[i] == '\\') ++i;
      else if (text[i] == '\'') return i + 1;
    }
    return 0;
  }
  size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  size_t digits = 0;
  while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) {
    if (text[i] != '.') ++digits;
    ++i;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
    size_t start = j;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    if (j > start) i = j;
  }
  return i;
}

// Older servers report `DEFAULT 42` on an Int32 column as
// CAST(42, 'Int32'): the literal is the default that was written.
std::string_view StripLiteralCast(std::string_view value) {
  constexpr std::string_view kCast = "CAST(";
  if (!value.starts_with(kCast) || !value.ends_with(')')) return value;
  std::string_view inner = value.substr(kCast.size(), value.size() - kCast.size() - 1);
  size_t literal = LiteralLength(inner);
  if (literal == 0) return value;
  std::string_view rest = inner.substr(literal);
  // The type: ", 'T'" or " AS T".
  bool typed = (rest.starts_with(", '") && rest.ends_with("'")) || rest.starts_with(" AS ");
  return typed ? inner.substr(0, literal) : value;
}

// Sets the default of a Corvane line: a literal as the source wrote it
// (numbers quoted), or now(...).
void SetDefault(MappedColumn& mapped, const Column& column) {
  // Current servers report "" for a column without a default: no clause.
  if (!column.COLUMN_DEFAULT || column.COLUMN_DEFAULT->empty()) return;
  // A MATERIALIZED or ALIAS column is computed from others: its expression
  // is no value a row could be loaded with.
  if (column.DEFAULT_KIND == "MATERIALIZED" || column.DEFAULT_KIND == "ALIAS") return;
  std::string_view value = StripLiteralCast(*column.COLUMN_DEFAULT);
  // Any other expression would reach Corvane as text of its own source, a
  // value the column never held (or a type it cannot hold): no default.
  if (!value.starts_with("now(") && LiteralLength(value) != value.size()) return;
  MappedDefault& out = mapped.defaultValue.emplace();
  out.form = DefaultForm::kLiteral;
  if (value.starts_with("now(") || value.starts_with('\'')) {
    out.value = value;
    return;
  }
  out.value += '\'';
  for (char c : value) {
    if (c == '\'') out.value += '\\';
    out.value += c;
  }
  out.value += '\'';
}

}  // namespace

MappedColumn MapClickHouseColumn(const Table& table, const Column& column,
                                 const MapOptions& options) {
  std::string unwrapped = column.DATA_TYPE;
  if (unwrapped.find("AggregateFunction(") != std::string::npos)
    throw Error("Columns with `AggregateFunction` are not supported.");
  Unwrap(unwrapped, kNullable);
  Unwrap(unwrapped, kLowCardinality);
  uint64_t precision = column.NUMERIC_PRECISION, scale = column.NUMERIC_SCALE;
  bool decimal = unwrapped.find("Decimal(") != std::string::npos;
  if (decimal) {
    // A decimal inside an array has no precision in the catalog: take the
    // one its type states rather than write DECIMAL(0, 0).
    if (precision == 0)
      if (auto inner = InnerDecimal(unwrapped)) std::tie(precision, scale) = *inner;
    unwrapped = "Decimal";
  }
  MappedColumn mapped = MappedOf(column);
  mapped.type = TransType(unwrapped, precision, scale, options.decimalV3);
  if (mapped.type.empty()) mapped.type = "STRING";
  if (decimal) mapped.decimal = ClampDecimal(precision, scale, options.decimalV3);
  // A sorting key column is never NULL; a summing table sums the rest.
  mapped.aggregate = table.ENGINE == "SummingMergeTree" && !column.IsInSortingKey
                         ? AggregateSlot::kSum
                         : AggregateSlot::kEmpty;
  mapped.nullable = !column.IsInSortingKey && column.IS_NULLABLE == "1";
  SetDefault(mapped, column);
  // UInt types widen one size.
  SourceTypeHints hints = CommonTypeHints(column.DATA_TYPE);
  std::string type =
      ToLowerAscii(column.COLUMN_TYPE.empty() ? column.DATA_TYPE : column.COLUMN_TYPE);
  hints.unsignedInteger = type.starts_with("uint") || type.starts_with("nullable(uint");
  NoteTypeChanges(mapped, column, hints);
  return mapped;
}

}  // namespace cddl
