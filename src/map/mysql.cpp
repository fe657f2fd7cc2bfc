#include "map/mysql.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>

#include "common/quote.h"
#include "common/text.h"
#include "common/time.h"
#include "map/column.h"

namespace cddl {
namespace {

// An integer type keeps its display width: the type name inside COLUMN_TYPE
// is swapped for the target, one size up when unsigned.
struct IntegerType {
  std::string_view source, corvane, corvaneUnsigned, flink, flinkUnsigned;
};
constexpr std::array kIntegerTypes{
    IntegerType{"tinyint", "TINYINT", "SMALLINT", "TINYINT", "SMALLINT"},
    IntegerType{"smallint", "SMALLINT", "INT", "SMALLINT", "INT"},
    IntegerType{"mediumint", "INT", "BIGINT", "INT", "BIGINT"},
    IntegerType{"int", "INT", "BIGINT", "INT", "BIGINT"},
    IntegerType{"integer", "INT", "BIGINT", "INT", "BIGINT"},
    IntegerType{"bigint", "BIGINT", "LARGEINT", "BIGINT", "DECIMAL(20, 0)"},
};

struct NamedType {
  std::string_view source, target;
};

// Types with one fixed Corvane type. Integers, bit and decimal are code.
constexpr std::array kCorvaneTypes{
    NamedType{"float", "FLOAT"},        NamedType{"double", "DOUBLE"},
    NamedType{"date", "DATE"},          NamedType{"time", "DATETIME"},
    NamedType{"datetime", "DATETIME"},  NamedType{"timestamp", "DATETIME"},
    NamedType{"char", "STRING"},        NamedType{"varchar", "STRING"},
    NamedType{"binary", "STRING"},      NamedType{"varbinary", "STRING"},
    NamedType{"tinytext", "STRING"},    NamedType{"text", "STRING"},
    NamedType{"mediumtext", "STRING"},  NamedType{"longtext", "STRING"},
    NamedType{"tinyblob", "STRING"},    NamedType{"blob", "STRING"},
    NamedType{"mediumblob", "STRING"},  NamedType{"longblob", "STRING"},
    NamedType{"enum", "STRING"},        NamedType{"set", "STRING"},
    NamedType{"json", "STRING"},        NamedType{"year", "STRING"},
};
// What the Corvane line carries for a type the table does not name
// (geometry, point, ...): the text form every client can read.
constexpr std::string_view kCorvaneFallback = "STRING";

// Types with one fixed Flink type; every other type not handled in code is
// STRING.
constexpr std::array kFlinkTypes{
    NamedType{"float", "FLOAT"},         NamedType{"real", "FLOAT"},
    NamedType{"double", "DOUBLE"},       NamedType{"date", "DATE"},
    NamedType{"time", "TIMESTAMP"},      NamedType{"datetime", "TIMESTAMP"},
    NamedType{"timestamp", "TIMESTAMP"}, NamedType{"binary", "BINARY"},
    NamedType{"varbinary", "VARBINARY"},
};
constexpr std::string_view kFlinkFallback = "STRING";

template <class T, size_t N>
const T* Find(const std::array<T, N>& table, std::string_view source) {
  if (source.empty()) return nullptr;
  // Every column asks: the first byte settles most candidates cheaply.
  for (const T& entry : table)
    if (entry.source[0] == source[0] && entry.source == source) return &entry;
  return nullptr;
}

bool isUnsigned(const Column& column) {
  const std::string& type = column.COLUMN_TYPE;
  return type.find("unsigned") != std::string::npos || type.find("UNSIGNED") != std::string::npos;
}

// The decimal's digits when Corvane takes them unchanged; none when the
// precision is more than it takes (the column is written as STRING).
std::optional<DecimalDigits> DecimalOf(const Column& column, bool useDecimalV3) {
  if (column.NUMERIC_PRECISION > DecimalPrecisionLimit(useDecimalV3)) return std::nullopt;
  return DecimalDigits{column.NUMERIC_PRECISION, column.NUMERIC_SCALE};
}

std::string_view BitType(uint64_t bits) {
  if (bits <= 7) return "TINYINT";
  if (bits <= 15) return "SMALLINT";
  if (bits <= 31) return "INT";
  if (bits <= 63) return "BIGINT";
  return "LARGEINT";
}

void AppendCorvaneType(std::string& out, const Column& column, bool useDecimalV3) {
  if (const IntegerType* integer = Find(kIntegerTypes, column.DATA_TYPE)) {
    bool isUnsignedType = isUnsigned(column);
    std::string_view target = isUnsignedType ? integer->corvaneUnsigned : integer->corvane;
    if (!isUnsignedType) {
      // Nothing more to take out: the word could only come from the type
      // text itself, which lacks it here (the targets are capitals, and
      // none of them lies inside the capital word).
      AppendReplaced(out, column.COLUMN_TYPE, column.DATA_TYPE, target);
      return;
    }
    std::string type = ReplaceAll(column.COLUMN_TYPE, column.DATA_TYPE, target);
    // Only the word goes; the blank before it stays. The other types come
    // from fixed names, which never hold it.
    out += ReplaceAll(ReplaceAll(type, "unsigned", ""), "UNSIGNED", "");
  } else if (column.DATA_TYPE == "bit") {
    out += BitType(column.NUMERIC_PRECISION);
  } else if (column.DATA_TYPE == "decimal") {
    std::optional<DecimalDigits> decimal = DecimalOf(column, useDecimalV3);
    out += decimal ? DecimalTypeName(*decimal) : "STRING";
  } else if (const NamedType* named = Find(kCorvaneTypes, column.DATA_TYPE)) {
    out += named->target;
  } else {
    out += kCorvaneFallback;
  }
}

void AppendFlinkType(std::string& out, const Column& column, bool useDecimalV3) {
  if (const IntegerType* integer = Find(kIntegerTypes, column.DATA_TYPE))
    out += isUnsigned(column) ? integer->flinkUnsigned : integer->flink;
  else if (column.DATA_TYPE == "bit")
    out += column.NUMERIC_PRECISION == 1 ? "BOOLEAN" : "BINARY";
  else if (column.DATA_TYPE == "decimal") {
    std::optional<DecimalDigits> decimal = DecimalOf(column, useDecimalV3);
    out += decimal ? DecimalTypeName(*decimal) : "STRING";
  } else if (const NamedType* named = Find(kFlinkTypes, column.DATA_TYPE))
    out += named->target;
  else
    out += kFlinkFallback;
}

// --- Defaults ----------------------------------------------------------------

// A bit default such as b'101' read as a base-2 number: 0 when it is none,
// saturated at the ends of the signed 64-bit range.
int64_t BitDefault(std::string_view value) {
  std::string text =
      ReplaceAll(ReplaceAll(ReplaceAll(ToLowerAscii(value), "b'", ""), "'", ""), "0b", "");

  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return 0;
  // Magnitudes up to 2^63 fit; beyond that the value saturates.
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  uint64_t magnitude = 0;
  bool overflow = false;
  for (char c : digits) {
    if (c != '0' && c != '1') return 0;
    if (!overflow) {
      magnitude = magnitude * 2 + static_cast<uint64_t>(c - '0');
      if (magnitude > kLimit) overflow = true;
    }
  }
  if (negative) {
    if (overflow || magnitude == kLimit) return std::numeric_limits<int64_t>::min();
    return -static_cast<int64_t>(magnitude);
  }
  if (overflow || magnitude >= kLimit) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(magnitude);
}

// Sets the default of a Corvane column line, read by the column's type
// (bit and date literals). A date default that cannot be carried over
// makes the column nullable instead, so that rows loaded without the
// value still fit.
void SetDefault(MappedColumn& mapped, const Column& column) {
  if (!column.COLUMN_DEFAULT) return;
  const std::string& value = *column.COLUMN_DEFAULT;
  const std::string& type = column.DATA_TYPE;
  if (value.empty() || (type != "bit" && type != "date" && type != "datetime" &&
                        type != "timestamp")) {
    mapped.defaultValue = MappedDefault{value};
  } else if (type == "bit") {
    mapped.defaultValue = MappedDefault{std::to_string(BitDefault(value))};
  } else if (type == "date") {
    if (auto date = ParseDate(value))
      mapped.defaultValue = MappedDefault{FormatDate(*date)};
    else
      mapped.nullable = true;
  } else if (auto dateTime = ParseDateTime(value)) {
    mapped.defaultValue = MappedDefault{FormatDateTime(*dateTime)};
  } else {
    mapped.nullable = true;
  }
}

}  // namespace

MappedColumn MapMySQLColumn(const Table&, const Column& column, const MapOptions& options) {
  MappedColumn mapped = MappedOf(column);
  AppendCorvaneType(mapped.type, column, options.decimalV3);
  AppendFlinkType(mapped.flinkType, column, options.decimalV3);
  if (column.DATA_TYPE == "decimal") mapped.decimal = DecimalOf(column, options.decimalV3);
  SetDefault(mapped, column);
  SourceTypeHints hints = CommonTypeHints(column.DATA_TYPE);
  hints.unsignedInteger = isUnsigned(column);
  NoteTypeChanges(mapped, column, hints);
  return mapped;
}

}  // namespace cddl
