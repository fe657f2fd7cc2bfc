// The SQL Server column mapping, through the lines rendered from it: types
// in both lines, defaults read from SQL Server's literals.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <sstream>

#include "lines.h"
#include "map/sqlserver.h"

namespace cddl {
namespace {

using testing::CorvaneLine;
using testing::FlinkLine;

// Feeds hand-made SQL Server columns through MapSQLServerColumn and checks the text rendered from
// the result, so the mapping and the line writers are tested together. The helper here builds a
// nullable column `c` with no default unless told otherwise. One test varies type, precision and
// scale and compares both the Corvane and the Flink line; the other varies the default and the
// nullability and compares the Corvane line alone. The cases share no state and need no server,
// and a failure names its case by type or label.
Column MakeColumn(std::string type, uint64_t precision = 0, uint64_t scale = 0,
                  std::optional<std::string> def = std::nullopt, std::string nullable = "YES") {
  Column column;
  column.COLUMN_NAME = "c";
  column.DATA_TYPE = std::move(type);
  column.NUMERIC_PRECISION = precision;
  column.NUMERIC_SCALE = scale;
  column.COLUMN_DEFAULT = std::move(def);
  column.IS_NULLABLE = std::move(nullable);
  return column;
}

TEST(SQLServerColumns, TypesInBothLines) {
  struct Case {
    std::string type;
    uint64_t precision, scale;
    // Lifts the decimal limit from 27 digits to 38: decimal(38, 10) becomes DECIMAL(27, 10)
    // without it and stays DECIMAL(38, 10) with it.
    bool decimalV3;
    std::string corvane, flink;
  };
  // The scale has to fit the clamped precision too: for decimal(30, 29) the precision drops to 27,
  // and the scale of 29 drops to 26, which leaves one digit before the point. The upper-case INT
  // row pins that type names are matched with their case, and that a name without a match falls
  // back to STRING.
  for (const Case& c : std::vector<Case>{
           {"bit", 0, 0, false, "BOOLEAN", "BOOLEAN"},
           // 0 to 255: a signed TINYINT cannot hold it.
           {"tinyint", 3, 0, false, "SMALLINT", "SMALLINT"},
           {"smallint", 5, 0, false, "SMALLINT", "SMALLINT"},
           {"int", 10, 0, false, "INT", "INT"},
           {"bigint", 19, 0, false, "BIGINT", "BIGINT"},
           {"real", 24, 0, false, "FLOAT", "FLOAT"},
           {"float", 53, 0, false, "DOUBLE", "DOUBLE"},
           {"decimal", 38, 10, false, "DECIMAL(27, 10)", "DECIMAL(27, 10)"},
           {"decimal", 38, 10, true, "DECIMAL(38, 10)", "DECIMAL(38, 10)"},
           {"decimal", 30, 29, false, "DECIMAL(27, 26)", "DECIMAL(27, 26)"},
           {"numeric", 12, 2, false, "DECIMAL(12, 2)", "DECIMAL(12, 2)"},
           {"money", 19, 4, false, "DECIMAL(19, 4)", "DECIMAL(19, 4)"},
           {"smallmoney", 10, 4, false, "DECIMAL(10, 4)", "DECIMAL(10, 4)"},
           {"date", 0, 0, false, "DATE", "DATE"},
           {"time", 0, 0, false, "DATETIME", "TIMESTAMP"},
           {"datetime", 0, 0, false, "DATETIME", "TIMESTAMP"},
           {"datetime2", 0, 0, false, "DATETIME", "TIMESTAMP"},
           {"smalldatetime", 0, 0, false, "DATETIME", "TIMESTAMP"},
           {"datetimeoffset", 0, 0, false, "DATETIME", "TIMESTAMP_LTZ(3)"},
           {"nvarchar", 0, 0, false, "STRING", "STRING"},
           {"uniqueidentifier", 0, 0, false, "STRING", "STRING"},
           {"INT", 10, 0, false, "STRING", "STRING"},  // compared as it is
       }) {
    Column column = MakeColumn(c.type, c.precision, c.scale);
    MappedColumn mapped = MapSQLServerColumn(Table{}, column, {.decimalV3 = c.decimalV3});
    // With no default there are two spaces before COMMENT, because the empty default clause still
    // leaves its separator. The whole line is compared, so spacing changes show up here as well.
    EXPECT_EQ(CorvaneLine(mapped), "  `c` " + c.corvane + " NULL  COMMENT \"\"") << c.type;
    EXPECT_EQ(FlinkLine(mapped), "  `c` " + c.flink + " NULL") << c.type;
  }
}

// Two rules run through these rows. A default that can be read is stripped of its outer
// parentheses and quotes and written as a double-quoted literal. One that cannot be carried over,
// such as getdate() or 30 February, is dropped, and a NOT NULL column then becomes NULL.
TEST(SQLServerColumns, Defaults) {
  struct Case {
    const char* name;
    std::string type;
    std::optional<std::string> def;
    std::string nullable;
    std::string line;  // after the type
  };
  // Offsets are taken off to reach UTC, which can move the date either way: 05:06:07 at +05:32 is
  // 23:34:07 the day before, and 20:00:00 at -05:30 is 01:30:00 the day after. Fractions are cut,
  // not rounded, and the rows with 100 and 101 digits stand on either side of the longest fraction
  // accepted.
  for (const Case& c : std::vector<Case>{
           {"none", "int", std::nullopt, "YES", "NULL  COMMENT"},
           {"empty", "varchar", "", "NO", "NOT NULL DEFAULT \"\" COMMENT"},
           {"all outer parentheses", "int", "((0))", "NO", "NOT NULL DEFAULT \"0\" COMMENT"},
           {"text", "varchar", "('abc')", "YES", "NULL DEFAULT \"abc\" COMMENT"},
           {"national text", "nvarchar", "(N'abc')", "YES", "NULL DEFAULT \"abc\" COMMENT"},
           {"doubled quote", "nvarchar", "(N'it''s')", "YES", "NULL DEFAULT \"it's\" COMMENT"},
           {"double quote and backslash", "varchar", "('a\"b\\c')", "YES",
            "NULL DEFAULT \"a\\\"b\\\\c\" COMMENT"},
           {"parentheses inside text", "varchar", "('(x)')", "YES", "NULL DEFAULT \"(x)\" COMMENT"},
           {"expression keeps its parentheses", "int", "((1)+(2))", "YES",
            "NULL DEFAULT \"(1)+(2)\" COMMENT"},
           {"two literals", "varchar", "('a'+'b')", "YES", "NULL DEFAULT \"'a'+'b'\" COMMENT"},
           {"NULL on NOT NULL", "int", "(NULL)", "NO", "NULL  COMMENT"},
           {"datetime2 fraction dropped", "datetime2", "('2024-03-07 08:05:09.1234567')", "NO",
            "NOT NULL DEFAULT \"2024-03-07 08:05:09\" COMMENT"},
           {"a fraction of 100 digits", "datetime2", "('2024-03-07 08:05:09." + std::string(100, '9') + "')",
            "NO", "NOT NULL DEFAULT \"2024-03-07 08:05:09\" COMMENT"},
           {"a fraction of 101 digits", "datetime2", "('2024-03-07 08:05:09." + std::string(101, '9') + "')",
            "NO", "NULL  COMMENT"},
           // Found by fuzzing: the fraction was read into an integer, which
           // overflowed.
           {"a long fraction before an offset", "datetimeoffset",
            "('2021-03-04T05:06:07.1" + std::string(60, '3') + "+05:32')", "NO",
            "NOT NULL DEFAULT \"2021-03-03 23:34:07\" COMMENT"},
           {"one-digit hour", "datetime", "('2024-03-07 8:05:09')", "NO",
            "NOT NULL DEFAULT \"2024-03-07 08:05:09\" COMMENT"},
           {"getdate()", "datetime", "(getdate())", "NO", "NULL  COMMENT"},
           {"date", "date", "('2024-03-07')", "NO", "NOT NULL DEFAULT \"2024-03-07\" COMMENT"},
           {"30 February", "date", "('2024-02-30')", "NO", "NULL  COMMENT"},
           {"month 13", "datetime", "('2024-13-07 08:05:09')", "NO", "NULL  COMMENT"},
           {"time", "time", "('08:05:09')", "NO",
            "NOT NULL DEFAULT \"1970-01-01 08:05:09\" COMMENT"},
           {"smalldatetime", "smalldatetime", "('2024-03-07 08:05')", "NO",
            "NOT NULL DEFAULT \"2024-03-07 08:05:00\" COMMENT"},
           {"smalldatetime with seconds", "smalldatetime", "('2024-03-07 08:05:09')", "NO",
            "NULL  COMMENT"},
           {"datetimeoffset Z", "datetimeoffset", "('2024-03-07T08:05:09Z')", "NO",
            "NOT NULL DEFAULT \"2024-03-07 08:05:09\" COMMENT"},
           {"datetimeoffset +01:00 to UTC", "datetimeoffset", "('2024-03-07 00:30:00 +01:00')",
            "NO", "NOT NULL DEFAULT \"2024-03-06 23:30:00\" COMMENT"},
           {"datetimeoffset -05:30", "datetimeoffset", "('2024-03-07T20:00:00.5-05:30')", "NO",
            "NOT NULL DEFAULT \"2024-03-08 01:30:00\" COMMENT"},
           {"datetimeoffset sysdatetimeoffset()", "datetimeoffset", "(sysdatetimeoffset())",
            "NO", "NULL  COMMENT"},
       }) {
    Column column = MakeColumn(c.type, 0, 0, c.def, c.nullable);
    std::string line = CorvaneLine(MapSQLServerColumn(Table{}, column, {}));
    // The line begins with two spaces, the quoted name in three characters and a space, so the
    // type starts at index 6 and the next space ends it. In "  `c` INT NULL" that space is at 9
    // and the rest starts at 10. This holds while no type in the table renders with a space
    // inside, as DECIMAL(12, 2) would.
    std::string afterType = line.substr(line.find(' ', 6) + 1);
    EXPECT_EQ(afterType, c.line + " \"\"") << c.name << ": " << line;
  }
}

}  // namespace
}  // namespace cddl
