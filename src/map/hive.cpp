/*
 * Turns one Hive column into its Corvane and Flink types. The mapper starts both at STRING, gives
 * decimals their clamped digits, then lets an exact name match in a constant table override both
 * types. The change notes are taken last, so that they see the final types.
 */
#include "map/hive.h"

#include <array>
#include <string_view>

namespace cddl {
namespace {

struct HiveType {
  std::string_view name;
  std::string_view corvane;
  std::string_view flink;
};

constexpr std::array kHiveTypes{
    HiveType{"tinyint", "TINYINT", "TINYINT"},   HiveType{"smallint", "SMALLINT", "SMALLINT"},
    HiveType{"int", "INT", "INT"},               HiveType{"integer", "INT", "INT"},
    HiveType{"bigint", "BIGINT", "BIGINT"},      HiveType{"float", "FLOAT", "FLOAT"},
    HiveType{"double", "DOUBLE", "DOUBLE"},      HiveType{"boolean", "BOOLEAN", "BOOLEAN"},
    HiveType{"date", "DATE", "DATE"},            HiveType{"time", "DATETIME", "TIMESTAMP"},
    HiveType{"datetime", "DATETIME", "TIMESTAMP"}, HiveType{"timestamp", "DATETIME", "TIMESTAMP"},
    HiveType{"char", "STRING", "STRING"},        HiveType{"varchar", "STRING", "STRING"},
    HiveType{"string", "STRING", "STRING"},
};

}  // namespace

MappedColumn MapHiveColumn(const Table&, const Column& column, const MapOptions& options) {
  MappedColumn mapped = MappedOf(column);
  // Hive enforces no NOT NULL: any column may hold NULL.
  mapped.nullable = mapped.flinkNullable = true;
  mapped.type = mapped.flinkType = "STRING";
  if (column.DATA_TYPE == "decimal") {
    SetDecimal(mapped, ClampDecimal(column.NUMERIC_PRECISION, column.NUMERIC_SCALE,
                                    options.decimalV3));
    // The copy has to follow SetDecimal, or Flink would keep the STRING set above.
    mapped.flinkType = mapped.type;
  }
  // "decimal" has no row, so its types survive this loop; a name such as "array" matches nothing
  // either and stays STRING.
  for (const HiveType& type : kHiveTypes)
    if (type.name == column.DATA_TYPE) {
      mapped.type = type.corvane;
      mapped.flinkType = type.flink;
    }
  NoteTypeChanges(mapped, column, CommonTypeHints(column.DATA_TYPE));
  return mapped;
}

}  // namespace cddl
