/*
 * Turns one PostgreSQL column into its Corvane and Flink types. The source type name is normalized
 * and looked up in a constant table, and the rule found there decides whether both type names are
 * copied from the row or worked out from the column's precision, scale or length. A name with no
 * row becomes STRING in both. NoteTypeChanges comes last, when both types are set.
 */
#include "map/pgsql.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace cddl {
namespace {

// Plain copies both names from the table row; Decimal, Money and Bit leave the row's names empty
// and compute the type. Fallback stands in no row: it is the result of a failed lookup.
enum class Rule { Plain, Decimal, Money, Bit, Fallback };

struct TypeMapping {
  std::string_view name;  // lower case, without "_"
  Rule rule;
  std::string_view corvane;
  std::string_view flink;
};

constexpr std::array kTypeMappings{
    TypeMapping{"smallint", Rule::Plain, "SMALLINT", "SMALLINT"},
    TypeMapping{"int2", Rule::Plain, "SMALLINT", "SMALLINT"},
    TypeMapping{"smallserial", Rule::Plain, "SMALLINT", "SMALLINT"},
    TypeMapping{"integer", Rule::Plain, "INT", "INT"},
    TypeMapping{"int4", Rule::Plain, "INT", "INT"},
    TypeMapping{"serial", Rule::Plain, "INT", "INT"},
    TypeMapping{"bigint", Rule::Plain, "BIGINT", "BIGINT"},
    TypeMapping{"int8", Rule::Plain, "BIGINT", "BIGINT"},
    TypeMapping{"bigserial", Rule::Plain, "BIGINT", "BIGINT"},
    TypeMapping{"real", Rule::Plain, "FLOAT", "FLOAT"},
    TypeMapping{"float4", Rule::Plain, "FLOAT", "FLOAT"},
    TypeMapping{"float", Rule::Plain, "FLOAT", "FLOAT"},
    TypeMapping{"double precision", Rule::Plain, "DOUBLE", "DOUBLE"},
    TypeMapping{"double", Rule::Plain, "DOUBLE", "DOUBLE"},
    TypeMapping{"float8", Rule::Plain, "DOUBLE", "DOUBLE"},
    TypeMapping{"boolean", Rule::Plain, "BOOLEAN", "BOOLEAN"},
    TypeMapping{"date", Rule::Plain, "DATE", "DATE"},
    TypeMapping{"timestamp", Rule::Plain, "DATETIME", "TIMESTAMP"},
    TypeMapping{"timestamp without time zone", Rule::Plain, "DATETIME", "TIMESTAMP"},
    TypeMapping{"timestamp with time zone", Rule::Plain, "DATETIME", "TIMESTAMP"},
    TypeMapping{"numeric", Rule::Decimal, "", ""},
    TypeMapping{"decimal", Rule::Decimal, "", ""},
    TypeMapping{"money", Rule::Money, "", ""},
    TypeMapping{"bit", Rule::Bit, "", ""},
    TypeMapping{"bit varying", Rule::Bit, "", ""},
};

constexpr std::string_view kFallbackType = "STRING";

// Folds ASCII letters only and keeps blanks, so INT_4 becomes int4, while "double precision"
// matches only with its blank in place.
std::string NormalizeTypeName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '_') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

DecimalDigits DecimalOf(const Column& column, bool decimalV3) {
  // A numeric without precision takes any: the widest Corvane has.
  uint64_t precision = column.NUMERIC_PRECISION == 0 ? DecimalPrecisionLimit(decimalV3)
                                                     : column.NUMERIC_PRECISION;
  return ClampDecimal(precision, column.NUMERIC_SCALE, decimalV3);
}

// Used as it stands, without ClampDecimal, so neither the column's own digits nor decimalV3
// changes a money column.
constexpr DecimalDigits kMoney{27, 2};

std::string BitType(const Column& column) {
  // The server leaves the precision of bit types empty and keeps their
  // width as the length.
  uint64_t bits = column.NUMERIC_PRECISION != 0 ? column.NUMERIC_PRECISION
                                                : column.CHARACTER_MAXIMUM_LENGTH;
  // The strict bounds leave room for the sign bit: 7 bits reach 127 and fit TINYINT, 8 bits reach
  // 255 and need SMALLINT. In the same way 64 bits pass BIGINT and take LARGEINT.
  if (bits < 8) return "TINYINT";
  if (bits < 16) return "SMALLINT";
  if (bits < 32) return "INT";
  if (bits < 64) return "BIGINT";
  return "LARGEINT";
}

}  // namespace

MappedColumn MapPostgreSQLColumn(const Table&, const Column& column, const MapOptions& options) {
  MappedColumn mapped = MappedOf(column);
  std::string name = NormalizeTypeName(column.DATA_TYPE);
  auto found = std::find_if(kTypeMappings.begin(), kTypeMappings.end(),
                            [&](const TypeMapping& m) { return m.name == name; });
  // Only Fallback goes with an end iterator, so its case below must not read found.
  Rule rule = found == kTypeMappings.end() ? Rule::Fallback : found->rule;
  switch (rule) {
    case Rule::Plain:
      mapped.type = found->corvane;
      mapped.flinkType = found->flink;
      break;
    case Rule::Decimal:
      SetDecimal(mapped, DecimalOf(column, options.decimalV3));
      // Copies what SetDecimal has just put into type, so it must follow that call.
      mapped.flinkType = mapped.type;
      break;
    case Rule::Money:
      SetDecimal(mapped, kMoney);
      mapped.flinkType = mapped.type;
      break;
    case Rule::Bit:
      mapped.type = mapped.flinkType = BitType(column);
      break;
    case Rule::Fallback:
      mapped.type = mapped.flinkType = kFallbackType;
      break;
  }
  // Takes the source's own spelling of the type, not the normalized name.
  NoteTypeChanges(mapped, column, CommonTypeHints(column.DATA_TYPE));
  return mapped;
}

}  // namespace cddl
