#include "map/mapping.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "common/text.h"

namespace cddl {
namespace {


bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool IsDecimalType(std::string_view dataType) {
  std::string type = ToLowerAscii(dataType);
  return Contains(type, "numeric") || Contains(type, "decimal") || Contains(type, "number");
}

// Whether a column of Corvane type `type` can hold the default `value`.
bool TypeHolds(std::string_view type, std::string_view value) {
  std::string name = ToLowerAscii(type.substr(0, type.find('(')));
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  std::string_view unsigned_ = value.starts_with('-') ? value.substr(1) : value;
  if (name == "tinyint" || name == "smallint" || name == "int" || name == "bigint" ||
      name == "largeint")
    return !unsigned_.empty() && std::all_of(unsigned_.begin(), unsigned_.end(), digit);
  if (name == "boolean") return value == "0" || value == "1" || value == "true" || value == "false";
  if (name == "float" || name == "double" || name == "decimal" || name == "decimalv3") {
    char* end = nullptr;
    std::string text(value);
    std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
  }
  if (name == "date") return value.size() == 10 && value[4] == '-' && value[7] == '-';
  if (name == "datetime")
    return value == "CURRENT_TIMESTAMP" || (value.size() >= 10 && value[4] == '-' && value[7] == '-');
  if (name == "char" || name == "varchar") {
    size_t open = type.find('(');
    if (open == std::string_view::npos) return true;
    return value.size() <= std::strtoull(std::string(type.substr(open + 1)).c_str(), nullptr, 10);
  }
  return true;
}

}  // namespace

// The type as the catalog gave it: the full type text where the source has
// one, else the type name with the length or precision that goes with it.
std::string SourceType(const Column& column) {
  if (!column.COLUMN_TYPE.empty()) return column.COLUMN_TYPE;
  std::string type = column.DATA_TYPE;
  std::string lower = ToLowerAscii(type);
  if (type == "ARRAY" || type == "USER-DEFINED") {
    if (!column.UDT_NAME.empty()) type += " " + column.UDT_NAME;
  } else if (column.CHARACTER_MAXIMUM_LENGTH > 0 &&
             (Contains(lower, "char") || Contains(lower, "bit"))) {
    type += fmt::format("({})", column.CHARACTER_MAXIMUM_LENGTH);
  } else if (column.NUMERIC_PRECISION > 0 && IsDecimalType(type)) {
    type += fmt::format("({},{})", column.NUMERIC_PRECISION, column.NUMERIC_SCALE);
  }
  return type;
}

ColumnMapping::ColumnMapping(const Config& config, const SourceTraits& traits)
    : traits_(traits), options_{.decimalV3 = config.UseDecimalV3}, rules_(config) {}

MappedColumn ColumnMapping::Map(const TableColumns& table, const Column& column) const {
  MappedColumn mapped = traits_.map(*table.Table, column, options_);
  const Table& names = table.ShardTables.empty() ? *table.Table : *table.ShardTables.front();
  const TypeRule* rule = rules_.empty() ? nullptr : rules_.Match(names, column, SourceType(column));
  if (rule != nullptr) {
    mapped.typeRule = rule->Seq;
    // The person chose the types: no fallback or widening to point out.
    mapped.changes &= ~(kTypeFellBack | kFlinkTypeFellBack | kNoSourcePrecision |
                        kPrecisionClamped | kScaleCut | kUnsignedWidened);
    if (!rule->TargetType.empty()) {
      mapped.type = rule->TargetType;
      mapped.decimal.reset();
      // The rest of the line stays as mapped, but for a default the new
      // type cannot hold.
      if (mapped.defaultValue && !TypeHolds(mapped.type, mapped.defaultValue->value))
        mapped.defaultValue.reset();
    }
    // A kind without Flink lines has no Flink type to replace.
    if (!rule->FlinkType.empty() && !mapped.flinkType.empty()) mapped.flinkType = rule->FlinkType;
  }
  NoteDefaultAndNullability(mapped, column);
  return mapped;
}

}  // namespace cddl
