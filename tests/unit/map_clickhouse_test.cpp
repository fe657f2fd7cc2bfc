// The ClickHouse column mapping, through the lines rendered from it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/error.h"
#include "lines.h"
#include "map/clickhouse.h"

namespace cddl {
namespace {

using testing::CorvaneLine;

// One column as the catalog describes it and the line expected for it. Rows are positional, so a
// row that sets a late field spells out the ones before it, and a new field belongs at the end.
// The defaults describe a plain column: MergeTree, no sorting key, not nullable, no default.
struct LineCase {
  std::string type;
  std::string line;
  std::string engine = "MergeTree";
  bool sortingKey = false;
  // This catalog flag decides about NULL, not the type text: "LowCardinality(Nullable(String))"
  // with "0" is NOT NULL. A sorting key column is NOT NULL even with "1".
  std::string nullable = "0";
  // Both nullopt and an empty string lead to a line without DEFAULT.
  std::optional<std::string> def = std::nullopt;
  // Zero stands for a type the catalog gives no precision for. "Array(Decimal(10, 2))" leaves both
  // at zero and still becomes DECIMAL(10, 2).
  uint64_t precision = 0, scale = 0;
  // Sets the largest precision: 38 when true, 27 when false. Decimal(40, 10) becomes DECIMAL(38,
  // 10) or DECIMAL(27, 10).
  bool decimalV3 = true;
  // "MATERIALIZED" and "ALIAS" suppress the default even when it is a literal; "DEFAULT" and an
  // empty kind let it through.
  std::string defaultKind = "";
};

// Covers type names, nullability, the SUM aggregate and defaults. SUM appears only for a column
// outside the sorting key of a SummingMergeTree table. A literal default is written in quotes,
// also when it comes wrapped in a CAST, so CAST(42, 'Int32') gives '42', while now() stays bare.
TEST(ClickHouseColumns, ColumnLines) {
  // The spacing in the expected lines is exact. The aggregate and the default each have a slot of
  // their own, and an empty slot leaves two spaces in a row.
  std::vector<LineCase> cases{
      {"Int8", "  `c` TINYINT  NOT NULL  COMMENT \"\""},
      {"UInt8", "  `c` SMALLINT  NOT NULL  COMMENT \"\""},
      {"UInt16", "  `c` INT  NOT NULL  COMMENT \"\""},
      {"UInt32", "  `c` BIGINT  NOT NULL  COMMENT \"\""},
      {"UInt64", "  `c` LARGEINT  NOT NULL  COMMENT \"\""},
      {"Float32", "  `c` FLOAT  NOT NULL  COMMENT \"\""},
      {"Float64", "  `c` DOUBLE  NOT NULL  COMMENT \"\""},
      {"Date32", "  `c` DATE  NOT NULL  COMMENT \"\""},
      {"DateTime64", "  `c` DATETIME  NOT NULL  COMMENT \"\""},
      {"Nullable(Date)", "  `c` DATE  NULL  COMMENT \"\"", "MergeTree", false, "1", {}, 0, 0,
       true},
      {"Nullable(Int32)", "  `c` INT  NULL  COMMENT \"\"", "MergeTree", false, "1"},
      {"Nullable(Int32)", "  `c` INT  NOT NULL  COMMENT \"\"", "MergeTree", true, "1"},
      {"LowCardinality(Nullable(String))", "  `c` STRING  NOT NULL  COMMENT \"\"", "MergeTree",
       false, "0", {}, 0, 0, true},
      {"String", "  `c` STRING  NOT NULL  COMMENT \"\""},
      {"FixedString(16)", "  `c` STRING  NOT NULL  COMMENT \"\""},
      {"UUID", "  `c` STRING  NOT NULL  COMMENT \"\""},
      {"Map(String, Int32)", "  `c` STRING  NOT NULL  COMMENT \"\""},
      {"DateTime64(3)", "  `c` STRING  NOT NULL  COMMENT \"\""},
      {"Array(Nullable(Int64))", "  `c` ARRAY<BIGINT>  NOT NULL  COMMENT \"\"", "MergeTree", false,
       "0", {}, 0, 0, true},
      {"Array(Array(Int8))", "  `c` ARRAY<ARRAY<TINYINT>>  NOT NULL  COMMENT \"\""},
      {"Array(String)", "  `c` ARRAY<STRING>  NOT NULL  COMMENT \"\""},
      {"Decimal(40, 10)", "  `c` DECIMAL(38, 10)  NOT NULL  COMMENT \"\"", "MergeTree", false, "0",
       {}, 40, 10, true},
      {"Decimal(40, 10)", "  `c` DECIMAL(27, 10)  NOT NULL  COMMENT \"\"", "MergeTree", false, "0",
       {}, 40, 10, false},
      {"Decimal(30, 29)", "  `c` DECIMAL(27, 26)  NOT NULL  COMMENT \"\"", "MergeTree", false, "0",
       {}, 30, 29, false},
      {"Decimal(12, 4)", "  `c` DECIMAL(12, 4)  NOT NULL  COMMENT \"\"", "MergeTree", false, "0",
       {}, 12, 4, true},
      // The catalog has no precision for an array of decimals: the type
      // text gives it.
      {"Array(Decimal(10, 2))", "  `c` DECIMAL(10, 2)  NOT NULL  COMMENT \"\""},
      {"UInt64", "  `c` LARGEINT SUM NOT NULL  COMMENT \"\"", "SummingMergeTree"},
      {"UInt64", "  `c` LARGEINT  NOT NULL  COMMENT \"\"", "SummingMergeTree", true},
      {"UInt64", "  `c` LARGEINT  NOT NULL  COMMENT \"\"", "ReplacingMergeTree"},
      // Defaults.
      {"DateTime", "  `c` DATETIME  NOT NULL DEFAULT now() COMMENT \"\"", "MergeTree", false, "0",
       "now()"},
      {"Int32", "  `c` INT  NOT NULL DEFAULT '42' COMMENT \"\"", "MergeTree", false, "0", "42"},
      {"Int32", "  `c` INT  NOT NULL DEFAULT '42' COMMENT \"\"", "MergeTree", false, "0",
       "CAST(42, 'Int32')"},
      {"Float64", "  `c` DOUBLE  NOT NULL DEFAULT '-1.5e3' COMMENT \"\"", "MergeTree", false, "0",
       "CAST(-1.5e3 AS Float64)"},
      {"Date", "  `c` DATE  NOT NULL DEFAULT '2020-02-29' COMMENT \"\"", "MergeTree", false, "0",
       "CAST('2020-02-29', 'Date')"},
      {"String", "  `c` STRING  NOT NULL DEFAULT 'it\\'s' COMMENT \"\"", "MergeTree", false, "0",
       "'it\\'s'"},
      // Expressions are no defaults: their text is no value of the column.
      {"String", "  `c` STRING  NOT NULL  COMMENT \"\"", "MergeTree", false, "0",
       "concat('a', b)"},
      {"Int32", "  `c` INT  NOT NULL  COMMENT \"\"", "MergeTree", false, "0", "CAST(x, 'Int32')"},
      {"Map(String, Int32)", "  `c` STRING  NOT NULL  COMMENT \"\"", "MergeTree", false, "0",
       "map()"},
      {"UInt64", "  `c` LARGEINT  NOT NULL  COMMENT \"\"", "MergeTree", false, "0", "u64 * 2"},
      {"String", "  `c` STRING  NOT NULL  COMMENT \"\"", "MergeTree", false, "0", "'a' || 'b'"},
      // Computed columns have none, even of a literal.
      {"Int32", "  `c` INT  NOT NULL  COMMENT \"\"", "MergeTree", false, "0", "42", 0, 0, true,
       "MATERIALIZED"},
      {"String", "  `c` STRING  NOT NULL  COMMENT \"\"", "MergeTree", false, "0", "'x'", 0, 0,
       true, "ALIAS"},
      {"Int32", "  `c` INT  NOT NULL DEFAULT '42' COMMENT \"\"", "MergeTree", false, "0", "42", 0,
       0, true, "DEFAULT"},
      // Present but empty, as current servers report no default.
      {"String", "  `c` STRING  NOT NULL  COMMENT \"\"", "MergeTree", false, "0", ""},
  };
  for (const LineCase& c : cases) {
    // Many rows share a type, so the trace adds the engine and the default to tell them apart.
    SCOPED_TRACE(c.type + " " + c.engine + (c.def ? " default " + *c.def : ""));
    Table table;
    table.ENGINE = c.engine;
    Column column;
    column.COLUMN_NAME = "c";
    column.DATA_TYPE = c.type;
    column.IsInSortingKey = c.sortingKey;
    column.IS_NULLABLE = c.nullable;
    column.COLUMN_DEFAULT = c.def;
    column.DEFAULT_KIND = c.defaultKind;
    column.NUMERIC_PRECISION = c.precision;
    column.NUMERIC_SCALE = c.scale;
    // The mapping returns a column of its own, and the line is rendered from that one, not from
    // the catalog record.
    EXPECT_EQ(CorvaneLine(MapClickHouseColumn(table, column, {.decimalV3 = c.decimalV3})), c.line);
    EXPECT_EQ(column.DATA_TYPE, c.type) << "the record stays as read";
  }
}

// With default options the limit is 27 digits, so precision 30 becomes 27, and scale 29 is brought
// down to 26, one below the new precision. The line also shows the escaping: a backquote in the
// name is doubled, quotes and backslashes in the comment get a backslash, and a newline turns into
// a space.
TEST(ClickHouseColumns, ColumnLinesClampTheDecimalAndLeaveTheRecord) {
  Table table;
  Column column;
  column.COLUMN_NAME = "a`b";
  column.DATA_TYPE = "Decimal(30, 29)";
  column.NUMERIC_PRECISION = 30;
  column.NUMERIC_SCALE = 29;
  column.COLUMN_COMMENT = "say \"hi\"\nbye\\";
  EXPECT_EQ(CorvaneLine(MapClickHouseColumn(table, column, {})),
            "  `a``b` DECIMAL(27, 26)  NOT NULL  COMMENT \"say \\\"hi\\\" bye\\\\\"");
  EXPECT_EQ(column.DATA_TYPE, "Decimal(30, 29)");
  // The clamped numbers exist only in the mapped column; the record still holds what was read.
  EXPECT_EQ(column.NUMERIC_PRECISION, 30u);
  EXPECT_EQ(column.NUMERIC_SCALE, 29u);
}

// The name is found anywhere in the type text: on its own, as the tail of SimpleAggregateFunction,
// and inside Nullable.
TEST(ClickHouseColumns, AggregateFunctionColumnsAreRefusedUnchanged) {
  Table table;
  for (const char* type : {"AggregateFunction(sum, UInt64)", "SimpleAggregateFunction(sum, UInt64)",
                           "Nullable(AggregateFunction(uniq, String))"}) {
    Column column;
    column.DATA_TYPE = type;
    // ThrowsMessage calls what it is given, so the mapping is wrapped in a lambda and not run
    // right here.
    EXPECT_THAT([&] { MapClickHouseColumn(table, column, {}); },
                ::testing::ThrowsMessage<Error>(
                    ::testing::StrEq("Columns with `AggregateFunction` are not supported.")));
    EXPECT_EQ(column.DATA_TYPE, type);
  }
}

}  // namespace
}  // namespace cddl
