#include "map/oracle.h"

#include <fmt/format.h>

#include <string>

#include "common/text.h"

namespace cddl {
namespace {

// NUMBER(P, S) as read: a NUMBER without precision or scale (P 0) is a
// floating number no fixed scale holds, a scale above the precision needs
// that many digits.
void SetNumberType(MappedColumn& mapped, uint64_t precision, uint64_t scale, bool decimalV3) {
  mapped.type = "STRING";
  if (precision == 0) return;
  if (scale > precision) precision = scale;
  if (precision == 1 && scale == 0)
    mapped.type = "BOOLEAN";
  else if (precision > DecimalPrecisionLimit(decimalV3))
    return;
  else if (scale == 0 && precision < 19)
    mapped.type = precision < 3    ? "TINYINT"
                  : precision < 5  ? "SMALLINT"
                  : precision < 10 ? "INT"
                                   : "BIGINT";
  else
    SetDecimal(mapped, {precision, scale});
}

// Flink's spelling of a timestamp with a zone is TIMESTAMP_LTZ(p).
std::string FlinkTimestamp(const std::string& dataType) {
  if (dataType.find("TIME ZONE") == std::string::npos) return dataType;
  size_t open = dataType.find('(');
  size_t close = dataType.find(')');
  std::string digits = open != std::string::npos && close > open
                           ? dataType.substr(open + 1, close - open - 1)
                           : "6";
  return fmt::format("TIMESTAMP_LTZ({})", digits);
}

}  // namespace

MappedColumn MapOracleColumn(const Table&, const Column& column, const MapOptions& options) {
  MappedColumn mapped = MappedOf(column);
  std::string base = TypeNameOf(column.DATA_TYPE);
  if (base == "number") {
    SetNumberType(mapped, column.NUMERIC_PRECISION, column.NUMERIC_SCALE, options.decimalV3);
    mapped.flinkType = mapped.type;
  } else if (base == "float" || base == "binary_float") {
    mapped.type = mapped.flinkType = column.NUMERIC_PRECISION < 24 ? "FLOAT" : "DOUBLE";
  } else if (base == "date") {
    mapped.type = "DATETIME";
    mapped.flinkType = "TIMESTAMP";
  } else if (base == "timestamp") {
    mapped.type = "DATETIME";
    mapped.flinkType = FlinkTimestamp(column.DATA_TYPE);
  } else if (base == "interval") {
    mapped.type = mapped.flinkType = "BIGINT";
  } else {
    mapped.type = mapped.flinkType = "STRING";
  }
  // CLOB and LONG hold text; NUMBER is Oracle's decimal.
  SourceTypeHints hints = CommonTypeHints(column.DATA_TYPE);
  hints.character = hints.character || base.find("clob") != std::string::npos || base == "long";
  hints.decimal = hints.decimal || base.find("number") != std::string::npos;
  NoteTypeChanges(mapped, column, hints);
  return mapped;
}

}  // namespace cddl
