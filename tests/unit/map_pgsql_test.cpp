// The PostgreSQL column mapping, through the lines rendered from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lines.h"
#include "map/pgsql.h"

namespace cddl {
namespace {

using testing::CorvaneLine;
using testing::FlinkLine;

// One catalog column and the types expected for it. A number left at 0 stands for one the server
// did not give, which the mapping must treat as unknown and not as a real size.
struct TypeCase {
  std::string dataType;
  uint64_t precision = 0;
  uint64_t scale = 0;
  // Read for bit types only when the precision is 0: precision 0 with length 12 gives SMALLINT,
  // but precision 3 with length 64 gives TINYINT.
  uint64_t length = 0;  // character_maximum_length
  std::string corvane;  // with use_decimal_v3 clear
  std::string corvaneV3;
  // Compared with the mapping made under default options, so decimals here follow the 27-digit
  // limit, like `corvane`.
  std::string flink;
};

Column MakeColumn(const TypeCase& c) {
  Column column;
  column.COLUMN_NAME = "c";
  // TypeOf depends on this: it looks for " NULL", and on a NOT NULL line it would return "INT NOT"
  // as the type.
  column.IS_NULLABLE = "YES";
  column.DATA_TYPE = c.dataType;
  column.NUMERIC_PRECISION = c.precision;
  column.NUMERIC_SCALE = c.scale;
  column.CHARACTER_MAXIMUM_LENGTH = c.length;
  return column;
}

// The type part of a line "  `c` TYPE NULL ...".
std::string TypeOf(const std::string& line) {
  const std::string head = "  `c` ";
  EXPECT_EQ(line.substr(0, head.size()), head) << line;
  std::string rest = line.substr(head.size());
  // Cuts at the first " NULL", which works for both lines: what follows, a COMMENT or nothing, is
  // ignored. Blanks inside a type, as in DECIMAL(10, 2), are kept.
  return rest.substr(0, rest.find(" NULL"));
}

TEST(PgsqlMapping, TypesByNameAndParameters) {
  // Blanks matter in the lookup while underscores vanish. "BIT VARYING" is found as "bit varying",
  // but "bit_varying" becomes "bitvarying", matches nothing and falls to STRING;
  // TIMESTAMP_WITH_TIME_ZONE fails the same way. For decimals the precision is cut first and the
  // scale compared afterwards: numeric(30, 29) is cut to 27, 29 is now too large, and the result
  // is DECIMAL(27, 26). With the limit at 38 nothing is cut and (30, 29) stays. Unlike MySQL, too
  // many digits shorten the decimal instead of giving STRING. A bit type with neither precision
  // nor length counts as the narrowest, TINYINT.
  const std::vector<TypeCase> cases = {
      // Names are lower-cased and lose their underscores before lookup.
      {"smallint", 16, 0, 0, "SMALLINT", "SMALLINT", "SMALLINT"},
      {"int2", 0, 0, 0, "SMALLINT", "SMALLINT", "SMALLINT"},
      {"small_serial", 0, 0, 0, "SMALLINT", "SMALLINT", "SMALLINT"},
      {"integer", 32, 0, 0, "INT", "INT", "INT"},
      {"INT4", 0, 0, 0, "INT", "INT", "INT"},
      {"serial", 0, 0, 0, "INT", "INT", "INT"},
      {"bigint", 64, 0, 0, "BIGINT", "BIGINT", "BIGINT"},
      {"int8", 0, 0, 0, "BIGINT", "BIGINT", "BIGINT"},
      {"big_serial", 0, 0, 0, "BIGINT", "BIGINT", "BIGINT"},
      {"real", 24, 0, 0, "FLOAT", "FLOAT", "FLOAT"},
      {"float4", 0, 0, 0, "FLOAT", "FLOAT", "FLOAT"},
      {"float", 0, 0, 0, "FLOAT", "FLOAT", "FLOAT"},
      {"double precision", 53, 0, 0, "DOUBLE", "DOUBLE", "DOUBLE"},
      {"Double", 0, 0, 0, "DOUBLE", "DOUBLE", "DOUBLE"},
      {"float8", 0, 0, 0, "DOUBLE", "DOUBLE", "DOUBLE"},
      {"boolean", 0, 0, 0, "BOOLEAN", "BOOLEAN", "BOOLEAN"},
      {"date", 0, 0, 0, "DATE", "DATE", "DATE"},
      {"timestamp", 0, 0, 0, "DATETIME", "DATETIME", "TIMESTAMP"},
      {"timestamp without time zone", 0, 0, 0, "DATETIME", "DATETIME", "TIMESTAMP"},
      {"timestamp with time zone", 0, 0, 0, "DATETIME", "DATETIME", "TIMESTAMP"},
      {"TIMESTAMP_WITH_TIME_ZONE", 0, 0, 0, "STRING", "STRING", "STRING"},
      // Decimal: precision 0 means the limit; larger ones are cut to it;
      // a scale above the precision becomes precision - 1, an equal one stays.
      {"numeric", 10, 2, 0, "DECIMAL(10, 2)", "DECIMAL(10, 2)", "DECIMAL(10, 2)"},
      {"numeric", 0, 0, 0, "DECIMAL(27, 0)", "DECIMAL(38, 0)", "DECIMAL(27, 0)"},
      {"numeric", 40, 5, 0, "DECIMAL(27, 5)", "DECIMAL(38, 5)", "DECIMAL(27, 5)"},
      {"numeric", 30, 29, 0, "DECIMAL(27, 26)", "DECIMAL(30, 29)", "DECIMAL(27, 26)"},
      {"numeric", 5, 5, 0, "DECIMAL(5, 5)", "DECIMAL(5, 5)", "DECIMAL(5, 5)"},
      {"numeric", 27, 27, 0, "DECIMAL(27, 27)", "DECIMAL(27, 27)", "DECIMAL(27, 27)"},
      {"numeric", 38, 30, 0, "DECIMAL(27, 26)", "DECIMAL(38, 30)", "DECIMAL(27, 26)"},
      {"numeric", 1000, 0, 0, "DECIMAL(27, 0)", "DECIMAL(38, 0)", "DECIMAL(27, 0)"},
      {"decimal", 12, 4, 0, "DECIMAL(12, 4)", "DECIMAL(12, 4)", "DECIMAL(12, 4)"},
      {"money", 0, 0, 0, "DECIMAL(27, 2)", "DECIMAL(27, 2)", "DECIMAL(27, 2)"},
      // Bit: the width comes from the precision, or from the length where
      // the server leaves the precision empty.
      {"bit", 1, 0, 0, "TINYINT", "TINYINT", "TINYINT"},
      {"bit", 7, 0, 0, "TINYINT", "TINYINT", "TINYINT"},
      {"bit", 8, 0, 0, "SMALLINT", "SMALLINT", "SMALLINT"},
      {"bit", 12, 0, 0, "SMALLINT", "SMALLINT", "SMALLINT"},
      {"bit", 15, 0, 0, "SMALLINT", "SMALLINT", "SMALLINT"},
      {"bit", 16, 0, 0, "INT", "INT", "INT"},
      {"bit", 31, 0, 0, "INT", "INT", "INT"},
      {"bit", 32, 0, 0, "BIGINT", "BIGINT", "BIGINT"},
      {"bit", 40, 0, 0, "BIGINT", "BIGINT", "BIGINT"},
      {"bit", 63, 0, 0, "BIGINT", "BIGINT", "BIGINT"},
      {"bit", 64, 0, 0, "LARGEINT", "LARGEINT", "LARGEINT"},
      {"bit", 200, 0, 0, "LARGEINT", "LARGEINT", "LARGEINT"},
      {"bit", 0, 0, 12, "SMALLINT", "SMALLINT", "SMALLINT"},
      {"bit varying", 0, 0, 40, "BIGINT", "BIGINT", "BIGINT"},
      {"bit", 0, 0, 64, "LARGEINT", "LARGEINT", "LARGEINT"},
      {"bit varying", 0, 0, 0, "TINYINT", "TINYINT", "TINYINT"},
      {"bit", 3, 0, 64, "TINYINT", "TINYINT", "TINYINT"},
      {"BIT VARYING", 0, 0, 16, "INT", "INT", "INT"},
      {"bit_varying", 0, 0, 16, "STRING", "STRING", "STRING"},
      // Everything else is text.
      {"character varying", 0, 0, 32, "STRING", "STRING", "STRING"},
      {"character", 0, 0, 1, "STRING", "STRING", "STRING"},
      {"char", 0, 0, 0, "STRING", "STRING", "STRING"},
      {"varchar", 0, 0, 0, "STRING", "STRING", "STRING"},
      {"text", 0, 0, 0, "STRING", "STRING", "STRING"},
      {"json", 0, 0, 0, "STRING", "STRING", "STRING"},
      {"jsonb", 0, 0, 0, "STRING", "STRING", "STRING"},
      {"uuid", 0, 0, 0, "STRING", "STRING", "STRING"},
      {"bytea", 0, 0, 0, "STRING", "STRING", "STRING"},
      {"ARRAY", 0, 0, 0, "STRING", "STRING", "STRING"},
      {"USER-DEFINED", 0, 0, 0, "STRING", "STRING", "STRING"},
      {"interval", 0, 0, 0, "STRING", "STRING", "STRING"},
      {"time without time zone", 0, 0, 0, "STRING", "STRING", "STRING"},
      {"time with time zone", 0, 0, 0, "STRING", "STRING", "STRING"},
      {"int", 0, 0, 0, "STRING", "STRING", "STRING"},
      {"", 0, 0, 0, "STRING", "STRING", "STRING"},
  };
  // Left empty and shared by all cases, since the types are expected to follow from the column
  // alone.
  Table table;
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dataType << " p=" << c.precision << " s=" << c.scale
                                    << " len=" << c.length);
    Column column = MakeColumn(c);
    // A full copy taken before any mapping, to compare with afterwards.
    const Column before = column;
    MappedColumn plain = MapPostgreSQLColumn(table, column, {});
    EXPECT_EQ(TypeOf(CorvaneLine(plain)), c.corvane);
    // Maps the same column a second time, so it would also suffer if the first call had written to
    // it: numeric(40, 5) cut to 27 in place would give DECIMAL(27, 5) here instead of DECIMAL(38,
    // 5).
    EXPECT_EQ(TypeOf(CorvaneLine(MapPostgreSQLColumn(table, column, {.decimalV3 = true}))),
              c.corvaneV3);
    EXPECT_EQ(TypeOf(FlinkLine(plain)), c.flink);
    // The mapping leaves the record as it was.
    EXPECT_EQ(column.NUMERIC_PRECISION, before.NUMERIC_PRECISION);
    EXPECT_EQ(column.NUMERIC_SCALE, before.NUMERIC_SCALE);
    // The name is lower-cased and stripped for the lookup, which has to happen on a copy: "INT4"
    // must still read "INT4" afterwards.
    EXPECT_EQ(column.DATA_TYPE, before.DATA_TYPE);
  }
}

TEST(PgsqlMapping, LineFormats) {
  // Here whole lines are compared, so blanks, quoting and nullability count as well as the type.
  // The Flink line ends after the nullability and never shows the comment.
  struct LineCase {
    std::string name, dataType, nullable, comment;
    std::string corvane, flink;
  };
  // In the comment case the quotes and the backslash are escaped and the line break becomes a
  // blank, in that one string. Names keep their case and their blanks; only the type name is
  // folded.
  const std::vector<LineCase> cases = {
      {"id", "integer", "NO", "", "  `id` INT NOT NULL  COMMENT \"\"", "  `id` INT NOT NULL"},
      {"note", "text", "YES", "", "  `note` STRING NULL  COMMENT \"\"", "  `note` STRING NULL"},
      // Only exactly "YES" is nullable.
      {"a", "boolean", "yes", "", "  `a` BOOLEAN NOT NULL  COMMENT \"\"", "  `a` BOOLEAN NOT NULL"},
      {"a", "boolean", "", "", "  `a` BOOLEAN NOT NULL  COMMENT \"\"", "  `a` BOOLEAN NOT NULL"},
      // Backquotes in names are doubled; comments are encoded.
      {"we`ird name", "date", "YES", "say \"hi\"\\\nnext",
       "  `we``ird name` DATE NULL  COMMENT \"say \\\"hi\\\"\\\\ next\"",
       "  `we``ird name` DATE NULL"},
      {"Mixed", "timestamp with time zone", "NO", "",
       "  `Mixed` DATETIME NOT NULL  COMMENT \"\"", "  `Mixed` TIMESTAMP NOT NULL"},
  };
  Table table;
  for (const LineCase& c : cases) {
    Column column;
    column.COLUMN_NAME = c.name;
    column.DATA_TYPE = c.dataType;
    column.IS_NULLABLE = c.nullable;
    column.COLUMN_COMMENT = c.comment;
    // Precision, scale and length are not set, which is enough because none of these types takes a
    // parameter.
    MappedColumn mapped = MapPostgreSQLColumn(table, column, {});
    EXPECT_EQ(CorvaneLine(mapped), c.corvane);
    EXPECT_EQ(FlinkLine(mapped), c.flink);
  }
}

}  // namespace
}  // namespace cddl
