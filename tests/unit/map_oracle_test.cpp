// The Oracle column mapping, through the lines rendered from it.
#include <gtest/gtest.h>

#include "lines.h"
#include "map/oracle.h"

namespace cddl {
namespace {

using testing::CorvaneLine;
using testing::FlinkLine;

// A NUMBER with scale 0 takes the smallest type that holds all its digits. Nine digits fit a
// 32-bit INT and 18 a 64-bit BIGINT, but 19 can pass the 64-bit limit, so NUMBER(19, 0) becomes a
// decimal. Any scale rules the integers out: NUMBER(1, 1) is DECIMAL(1, 1), not BOOLEAN.
TEST(OracleColumns, TypesInBothLines) {
  struct Case {
    std::string type;
    uint64_t precision, scale;
    // Decides whether a wide decimal survives: NUMBER(30, 2) is STRING without it and DECIMAL(30,
    // 2) with it.
    bool decimalV3;
    std::string corvane, flink;
  };
  // FLOAT turns to DOUBLE from precision 24 on. Timestamps lose their fraction digits in the
  // Corvane type but keep them in the Flink one, where both time zone forms become TIMESTAMP_LTZ.
  for (const Case& c : std::vector<Case>{
           {"NUMBER", 1, 0, false, "BOOLEAN", "BOOLEAN"},
           {"NUMBER", 2, 0, false, "TINYINT", "TINYINT"},
           {"NUMBER", 4, 0, false, "SMALLINT", "SMALLINT"},
           {"NUMBER", 9, 0, false, "INT", "INT"},
           {"NUMBER", 18, 0, false, "BIGINT", "BIGINT"},
           {"NUMBER", 19, 0, false, "DECIMAL(19, 0)", "DECIMAL(19, 0)"},
           {"NUMBER", 10, 2, false, "DECIMAL(10, 2)", "DECIMAL(10, 2)"},
           {"NUMBER", 1, 1, false, "DECIMAL(1, 1)", "DECIMAL(1, 1)"},
           {"NUMBER", 30, 2, false, "STRING", "STRING"},
           {"NUMBER", 30, 2, true, "DECIMAL(30, 2)", "DECIMAL(30, 2)"},
           {"NUMBER", 38, 0, true, "DECIMAL(38, 0)", "DECIMAL(38, 0)"},
           // Neither precision nor scale: a floating number.
           {"NUMBER", 0, 0, true, "STRING", "STRING"},
           // A scale above the precision needs that many digits.
           {"NUMBER", 2, 5, false, "DECIMAL(5, 5)", "DECIMAL(5, 5)"},
           {"FLOAT", 126, 0, false, "DOUBLE", "DOUBLE"},
           {"FLOAT", 23, 0, false, "FLOAT", "FLOAT"},
           {"FLOAT", 24, 0, false, "DOUBLE", "DOUBLE"},
           {"BINARY_FLOAT", 4, 0, false, "FLOAT", "FLOAT"},
           {"BINARY_DOUBLE", 8, 0, false, "STRING", "STRING"},
           {"DATE", 7, 0, false, "DATETIME", "TIMESTAMP"},
           {"TIMESTAMP(6)", 11, 6, false, "DATETIME", "TIMESTAMP(6)"},
           {"TIMESTAMP(6) WITH TIME ZONE", 13, 6, false, "DATETIME", "TIMESTAMP_LTZ(6)"},
           {"TIMESTAMP(9) WITH LOCAL TIME ZONE", 11, 9, false, "DATETIME", "TIMESTAMP_LTZ(9)"},
           {"INTERVAL", 11, 0, false, "BIGINT", "BIGINT"},
           {"INTERVAL DAY(2) TO SECOND(6)", 2, 6, false, "STRING", "STRING"},
           {"VARCHAR2", 200, 0, false, "STRING", "STRING"},
           {"RAW", 16, 0, false, "STRING", "STRING"},
       }) {
    Column column;
    column.COLUMN_NAME = "c";
    column.DATA_TYPE = c.type;
    column.NUMERIC_PRECISION = c.precision;
    column.NUMERIC_SCALE = c.scale;
    column.IS_NULLABLE = "YES";
    // Mapped once and rendered twice, so both lines are checked against the same result. The empty
    // Table shows that these types depend on the column alone.
    MappedColumn mapped = MapOracleColumn(Table{}, column, {.decimalV3 = c.decimalV3});
    EXPECT_EQ(CorvaneLine(mapped), "  `c` " + c.corvane + " NULL  COMMENT \"\"")
        << c.type << " " << c.precision << "," << c.scale;
    EXPECT_EQ(FlinkLine(mapped), "  `c` " + c.flink + " NULL") << c.type;
  }
}

}  // namespace
}  // namespace cddl
