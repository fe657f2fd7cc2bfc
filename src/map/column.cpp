/*
 * Shared steps for the column mappers of the source kinds. A mapper starts from a record copied
 * out of the catalog column, fills in type, decimal digits and default, and then has the
 * differences from the source noted as bits OR-ed into the record's changes. The notes compare
 * finished values with the catalog's, so they must come after the fields they read are set.
 */
#include "map/column.h"

#include <fmt/format.h>

#include <algorithm>

#include "common/text.h"

namespace cddl {
namespace {

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// A source default without its quotes and a PostgreSQL-style cast, for
// telling a rewritten default from the same value written anew.
std::string PlainDefault(std::string_view value) {
  // Only quoted text is reduced: 'it''s'::text loses its cast, then its outer quotes, and the
  // doubled quote becomes one, giving it's. Text without an opening quote, such as 42, comes back
  // unchanged.
  if (value.starts_with('\'')) {
    size_t cast = value.rfind("'::");
    if (cast != std::string_view::npos && cast > 0) value = value.substr(0, cast + 1);
    if (value.size() >= 2 && value.ends_with('\'')) {
      std::string out;
      std::string_view inner = value.substr(1, value.size() - 2);
      for (size_t k = 0; k < inner.size(); ++k) {
        out += inner[k];
        if (inner[k] == '\'' && k + 1 < inner.size() && inner[k + 1] == '\'') ++k;
      }
      return out;
    }
  }
  return std::string(value);
}

}  // namespace

MappedColumn MappedOf(const Column& column) {
  MappedColumn mapped;
  mapped.name = column.COLUMN_NAME;
  mapped.comment = column.COLUMN_COMMENT;
  mapped.nullable = mapped.flinkNullable = column.IS_NULLABLE == "YES";
  return mapped;
}

DecimalDigits ClampDecimal(uint64_t precision, uint64_t scale, bool decimalV3) {
  // The precision is cut first because the scale is then fitted to the reduced value: precision 5
  // with scale 8 gives scale 4. Precision 0 gives scale 0, since subtracting one from an unsigned
  // zero would wrap.
  precision = std::min(precision, DecimalPrecisionLimit(decimalV3));
  // A scale beyond the precision keeps one digit before the point.
  if (scale > precision) scale = precision == 0 ? 0 : precision - 1;
  return {precision, scale};
}

std::string DecimalTypeName(DecimalDigits digits) {
  return fmt::format("DECIMAL({}, {})", digits.precision, digits.scale);
}

void SetDecimal(MappedColumn& mapped, DecimalDigits digits) {
  mapped.type = DecimalTypeName(digits);
  mapped.decimal = digits;
}

SourceTypeHints CommonTypeHints(std::string_view dataType) {
  std::string type = ToLowerAscii(dataType);
  return {.character = Contains(type, "char") || Contains(type, "text") ||
                       Contains(type, "string") || Contains(type, "enum") || type == "set",
          .decimal = Contains(type, "numeric") || Contains(type, "decimal")};
}

void NoteTypeChanges(MappedColumn& mapped, const Column& column, const SourceTypeHints& hints) {
  // The type as a person reads it: an unsigned MySQL type keeps the blanks
  // around the word it lost.
  std::string_view type = mapped.type;
  type = type.substr(0, type.find("  "));
  while (type.ends_with(' ')) type.remove_suffix(1);
  // The Flink fallback is noted only when the Corvane type did not fall back itself, so one column
  // never gets both notes from a call.
  if (type == "STRING" && !hints.character)
    mapped.changes |= kTypeFellBack;
  else if (mapped.flinkType == "STRING" && !hints.character)
    mapped.changes |= kFlinkTypeFellBack;
  // A catalog precision of 0 means none was reported, so there is nothing to compare the mapped
  // digits with.
  if (mapped.decimal && column.NUMERIC_PRECISION == 0) {
    if (hints.decimal) mapped.changes |= kNoSourcePrecision;
  } else if (mapped.decimal) {
    if (mapped.decimal->precision < column.NUMERIC_PRECISION) mapped.changes |= kPrecisionClamped;
    if (mapped.decimal->scale < column.NUMERIC_SCALE) mapped.changes |= kScaleCut;
  }
  if (hints.unsignedInteger) mapped.changes |= kUnsignedWidened;
}

void NoteDefaultAndNullability(MappedColumn& mapped, const Column& column) {
  if (column.COLUMN_DEFAULT && !mapped.defaultValue)
    mapped.changes |= kDefaultDropped;
  else if (column.COLUMN_DEFAULT && PlainDefault(*column.COLUMN_DEFAULT) != mapped.defaultValue->value)
    mapped.changes |= kDefaultRewritten;
  // Catalogs spell a nullable column either way, "1" being ClickHouse's.
  bool sourceNullable = column.IS_NULLABLE == "YES" || column.IS_NULLABLE == "1";
  if (mapped.nullable != sourceNullable) mapped.changes |= kNullabilityChanged;
}

}  // namespace cddl
