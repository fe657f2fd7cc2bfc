// The MySQL column mapping, through the lines rendered from it: types,
// nullability, defaults, comments.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "map/mysql.h"
#include "render/columns.h"

namespace cddl {
namespace {

// A source column in short form. The defaults describe a NOT NULL column `c` with no default value
// and an empty comment, so a case names only what it tests. Designated initializers have to follow
// the order of these fields, so moving one breaks the cases that use it.
struct Col {
  std::string name = "c";
  std::string dataType;
  std::string columnType;
  std::string nullable = "NO";
  // No value means the column has no default, while "" is a default that happens to be empty. The
  // two render differently: nothing at all against DEFAULT "".
  std::optional<std::string> def;
  std::string comment;
  uint64_t precision = 0;
  uint64_t scale = 0;

  Column Make() const {
    Column column;
    column.TABLE_CATALOG = column.TABLE_SCHEMA = "shop";
    column.TABLE_NAME = "t";
    column.COLUMN_NAME = name;
    column.DATA_TYPE = dataType;
    // Cases that leave columnType out get the bare type name, as MySQL itself shows for types
    // without parameters such as `date`.
    column.COLUMN_TYPE = columnType.empty() ? dataType : columnType;
    column.IS_NULLABLE = nullable;
    column.COLUMN_DEFAULT = def;
    column.COLUMN_COMMENT = comment;
    column.NUMERIC_PRECISION = precision;
    column.NUMERIC_SCALE = scale;
    return column;
  }
};

// Maps a Col and renders it as one line or the other. The options are fixed by the constructor and
// the table stays empty, so one object can serve a whole list of cases, while a test that varies
// decimalV3 needs a new object for each setting.
class Lines {
 public:
  explicit Lines(bool useDecimalV3 = false) { options_.decimalV3 = useDecimalV3; }
  std::string Corvane(const Col& spec) {
    Column column = spec.Make();
    // The renderer appends to the string it is given, so each call starts from an empty one.
    std::string line;
    AppendCorvaneColumnLine(line, MapMySQLColumn(table_, column, options_));
    return line;
  }
  std::string Flink(const Col& spec) {
    Column column = spec.Make();
    std::string line;
    // The mapping call is the same as for the Corvane line; where the two lines differ, the
    // difference comes from the renderer and the fields it reads.
    AppendFlinkColumnLine(line, MapMySQLColumn(table_, column, options_));
    return line;
  }

 private:
  MapOptions options_;
  Table table_;
};

struct LineCase {
  Col column;
  std::string expected;
};

TEST(MySQLCorvaneLine, WholeLines) {
  // Blanks count in these lines. A column without a default keeps the blank on both sides of the
  // missing clause, hence two before COMMENT. For "int(10) unsigned" the word is removed but the
  // blank before it stays, so "BIGINT(10) " followed by " NULL" also shows two.
  const LineCase cases[] = {
      {{.name = "id", .dataType = "int", .columnType = "int(11)"},
       "  `id` INT(11) NOT NULL  COMMENT \"\""},
      {{.name = "flag", .dataType = "tinyint", .columnType = "tinyint(1)", .def = "0",
        .comment = "ok"},
       "  `flag` TINYINT(1) NOT NULL DEFAULT \"0\" COMMENT \"ok\""},
      {{.name = "n", .dataType = "int", .columnType = "int(10) unsigned", .nullable = "YES"},
       "  `n` BIGINT(10)  NULL  COMMENT \"\""},
      {{.name = "a`b", .dataType = "varchar", .columnType = "varchar(255)",
        .nullable = "YES", .def = "abc"},
       "  `a``b` STRING NULL DEFAULT \"abc\" COMMENT \"\""},
      // Only "YES" is nullable.
      {{.name = "y", .dataType = "int", .columnType = "int(11)", .nullable = "yes"},
       "  `y` INT(11) NOT NULL  COMMENT \"\""},
      {{.name = "z", .dataType = "int", .columnType = "int(11)", .nullable = ""},
       "  `z` INT(11) NOT NULL  COMMENT \"\""},
  };
  Lines lines;
  for (const LineCase& c : cases) EXPECT_EQ(lines.Corvane(c.column), c.expected);
}

// The type part of the Corvane line, for the given column.
std::string CorvaneTypeOf(Lines& lines, const Col& spec) {
  // Works only for a column named `c` that is NOT NULL with no default and an empty comment,
  // because a fixed head and tail are cut from the line.
  std::string line = lines.Corvane(spec);
  // "  `c` " + type + " NOT NULL  COMMENT \"\""
  const std::string head = "  `c` ", tail = " NOT NULL  COMMENT \"\"";
  // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that returns
  // void.
  EXPECT_TRUE(line.starts_with(head) && line.ends_with(tail)) << line;
  // Whatever lies between head and tail is returned untrimmed. For "int(10) unsigned" that is
  // "BIGINT(10) " with its last blank, which is why the expected unsigned types end in one.
  return line.substr(head.size(), line.size() - head.size() - tail.size());
}

TEST(MySQLCorvaneLine, Types) {
  struct Case {
    std::string dataType, columnType;
    uint64_t precision;
    std::string expected;
  };
  // Integers carry their display width over, and unsigned ones move to a wider type: tinyint to
  // SMALLINT, bigint to LARGEINT. The word "unsigned" is found in either case and text after it
  // survives, as "zerofill" shows. For bit the width decides, changing at 8, 16, 32 and 64, where
  // a signed integer of that size has one bit too few: bit(7) still fits TINYINT, bit(8) needs
  // SMALLINT.
  const Case cases[] = {
      {"tinyint", "tinyint(4)", 3, "TINYINT(4)"},
      {"tinyint", "tinyint(3) unsigned", 3, "SMALLINT(3) "},
      {"smallint", "smallint(6)", 5, "SMALLINT(6)"},
      {"smallint", "smallint(5) unsigned", 5, "INT(5) "},
      {"mediumint", "mediumint(9)", 7, "INT(9)"},
      {"mediumint", "mediumint(8) unsigned", 7, "BIGINT(8) "},
      {"int", "int(11)", 10, "INT(11)"},
      {"int", "int(10) unsigned", 10, "BIGINT(10) "},
      {"int", "int(10) UNSIGNED", 10, "BIGINT(10) "},
      {"int", "int(10) unsigned zerofill", 10, "BIGINT(10)  zerofill"},
      {"int", "int", 10, "INT"},  // MySQL 8 shows no display width
      {"integer", "integer(11)", 10, "INT(11)"},
      {"bigint", "bigint(20)", 19, "BIGINT(20)"},
      {"bigint", "bigint(20) unsigned", 20, "LARGEINT(20) "},
      {"bit", "bit(1)", 1, "TINYINT"},
      {"bit", "bit(7)", 7, "TINYINT"},
      {"bit", "bit(8)", 8, "SMALLINT"},
      {"bit", "bit(15)", 15, "SMALLINT"},
      {"bit", "bit(16)", 16, "INT"},
      {"bit", "bit(31)", 31, "INT"},
      {"bit", "bit(32)", 32, "BIGINT"},
      {"bit", "bit(63)", 63, "BIGINT"},
      {"bit", "bit(64)", 64, "LARGEINT"},
      {"float", "float", 12, "FLOAT"},
      {"float", "float unsigned", 12, "FLOAT"},
      {"double", "double", 22, "DOUBLE"},
      {"date", "date", 0, "DATE"},
      {"time", "time", 0, "DATETIME"},
      {"datetime", "datetime(3)", 0, "DATETIME"},
      {"timestamp", "timestamp", 0, "DATETIME"},
      {"char", "char(3)", 0, "STRING"},
      {"varchar", "varchar(20)", 0, "STRING"},
      {"binary", "binary(4)", 0, "STRING"},
      {"varbinary", "varbinary(4)", 0, "STRING"},
      {"tinytext", "tinytext", 0, "STRING"},
      {"text", "text", 0, "STRING"},
      {"mediumtext", "mediumtext", 0, "STRING"},
      {"longtext", "longtext", 0, "STRING"},
      {"tinyblob", "tinyblob", 0, "STRING"},
      {"blob", "blob", 0, "STRING"},
      {"mediumblob", "mediumblob", 0, "STRING"},
      {"longblob", "longblob", 0, "STRING"},
      {"enum", "enum('a','b')", 0, "STRING"},
      {"set", "set('a','b')", 0, "STRING"},
      {"json", "json", 0, "STRING"},
      {"year", "year(4)", 0, "STRING"},
      // Types outside the mapping.
      {"geometry", "geometry", 0, "STRING"},
      {"point", "point", 0, "STRING"},
  };
  Lines lines;
  for (const Case& c : cases)
    EXPECT_EQ(CorvaneTypeOf(lines, {.dataType = c.dataType, .columnType = c.columnType,
                                    .precision = c.precision}),
              c.expected)
        << c.columnType;
}

TEST(MySQLCorvaneLine, DecimalRule) {
  // The largest precision kept is 27 digits without v3 and 38 with it. One digit more gives STRING
  // instead of a shortened decimal: 28 without v3, 39 with it.
  struct Case {
    uint64_t precision, scale;
    bool v3;
    std::string expected;
  };
  const Case cases[] = {
      {30, 4, true, "DECIMAL(30, 4)"},  {30, 4, false, "STRING"},
      {27, 2, true, "DECIMAL(27, 2)"},  {27, 2, false, "DECIMAL(27, 2)"},
      {28, 0, false, "STRING"},         {38, 10, true, "DECIMAL(38, 10)"},
      {39, 0, true, "STRING"},          {65, 0, true, "STRING"},
      {65, 0, false, "STRING"},         {10, 0, false, "DECIMAL(10, 0)"},
  };
  for (const Case& c : cases) {
    // The flag is set at construction, so each case needs its own object.
    Lines lines(c.v3);
    Col column{.dataType = "decimal",
               .columnType = "decimal(" + std::to_string(c.precision) + "," +
                             std::to_string(c.scale) + ")",
               .precision = c.precision,
               .scale = c.scale};
    EXPECT_EQ(CorvaneTypeOf(lines, column), c.expected) << column.columnType << " v3=" << c.v3;
    // The Flink line follows the same limit, including the fall to STRING, so a column has one
    // decimal type in both lines.
    std::string flink = lines.Flink(column);
    EXPECT_EQ(flink, "  `c` " + c.expected + " NOT NULL") << column.columnType;
  }
}

// The part of the Corvane line between the type and COMMENT.
TEST(MySQLCorvaneLine, NullabilityAndDefaults) {
  struct Case {
    std::string dataType, nullable;
    std::optional<std::string> def;
    // Without a default the clause is empty but the blank before it remains, so the text ends in
    // one, as in "NOT NULL ".
    std::string expected;  // nullability, blank, clause
  };
  // The largest signed 64-bit number, 2^63 - 1, where bit defaults stop growing. Sixty-three ones
  // reach it exactly; a one followed by 63 zeros is 2^63, one more, and still prints this value,
  // as do 64 and 80 ones.
  const std::string max = "9223372036854775807";
  // Text defaults are quoted as they are, with quotes and backslashes escaped; the word NULL is
  // plain text here. A bit default may be written b'101', 0b11 or bare digits; one with no binary
  // digits, such as abc or b'', counts as 0, while an empty default stays empty. A date default
  // must have the exact form of its column: a date with a time part, or a datetime without one, is
  // dropped. A fraction of .000 is accepted and left out. A time default is passed on unread,
  // although its type becomes DATETIME.
  const Case cases[] = {
      {"varchar", "NO", std::nullopt, "NOT NULL "},
      {"varchar", "YES", std::nullopt, "NULL "},
      {"varchar", "NO", "", "NOT NULL DEFAULT \"\""},
      {"varchar", "NO", "abc", "NOT NULL DEFAULT \"abc\""},
      {"varchar", "NO", "NULL", "NOT NULL DEFAULT \"NULL\""},
      {"varchar", "NO", "say \"hi\"", "NOT NULL DEFAULT \"say \\\"hi\\\"\""},
      {"varchar", "NO", "a\\b", "NOT NULL DEFAULT \"a\\\\b\""},
      {"varchar", "NO", "it's", "NOT NULL DEFAULT \"it's\""},
      {"varchar", "NO", "ü中", "NOT NULL DEFAULT \"ü中\""},
      {"int", "YES", "-1", "NULL DEFAULT \"-1\""},
      {"time", "NO", "10:00:00", "NOT NULL DEFAULT \"10:00:00\""},
      {"enum", "NO", "b", "NOT NULL DEFAULT \"b\""},
      // Bits: read as base 2.
      {"bit", "NO", "b'101'", "NOT NULL DEFAULT \"5\""},
      {"bit", "NO", "B'101'", "NOT NULL DEFAULT \"5\""},
      {"bit", "NO", "0b11", "NOT NULL DEFAULT \"3\""},
      {"bit", "NO", "b'0'", "NOT NULL DEFAULT \"0\""},
      {"bit", "NO", "101", "NOT NULL DEFAULT \"5\""},
      {"bit", "NO", "abc", "NOT NULL DEFAULT \"0\""},
      {"bit", "NO", "b''", "NOT NULL DEFAULT \"0\""},
      {"bit", "NO", "", "NOT NULL DEFAULT \"\""},
      {"bit", "NO", "b'" + std::string(63, '1') + "'", "NOT NULL DEFAULT \"" + max + "\""},
      {"bit", "NO", "b'1" + std::string(63, '0') + "'", "NOT NULL DEFAULT \"" + max + "\""},
      {"bit", "NO", "b'" + std::string(64, '1') + "'", "NOT NULL DEFAULT \"" + max + "\""},
      {"bit", "NO", "b'" + std::string(80, '1') + "'", "NOT NULL DEFAULT \"" + max + "\""},
      // Dates: re-printed, or dropped with the column made nullable.
      {"date", "NO", "2020-02-03", "NOT NULL DEFAULT \"2020-02-03\""},
      {"date", "NO", "0000-00-00", "NULL "},
      {"date", "NO", "2020-00-10", "NULL "},
      {"date", "NO", "CURRENT_DATE", "NULL "},
      {"date", "NO", "2020-02-03 00:00:00", "NULL "},
      {"date", "YES", std::nullopt, "NULL "},
      {"datetime", "NO", "2020-01-02 03:04:05", "NOT NULL DEFAULT \"2020-01-02 03:04:05\""},
      {"datetime", "NO", "2020-01-02 03:04:05.000", "NOT NULL DEFAULT \"2020-01-02 03:04:05\""},
      {"timestamp", "NO", "2020-01-02 03:04:05.000", "NOT NULL DEFAULT \"2020-01-02 03:04:05\""},
      {"timestamp", "NO", "CURRENT_TIMESTAMP", "NULL "},
      {"datetime", "NO", "CURRENT_TIMESTAMP(3)", "NULL "},
      {"datetime", "NO", "0000-00-00 00:00:00", "NULL "},
      {"datetime", "NO", "2020-01-02", "NULL "},
      {"datetime", "NO", "2020-01-02 24:00:00", "NULL "},
  };
  Lines lines;
  for (const Case& c : cases) {
    std::string line = lines.Corvane({.dataType = c.dataType, .nullable = c.nullable,
                                      .def = c.def});
    // The type is taken from a second render of the same data type without default or nullability,
    // so the cases need not repeat type names. That render is NOT NULL with no default, as
    // CorvaneTypeOf requires.
    std::string head = "  `c` " + CorvaneTypeOf(lines, {.dataType = c.dataType}) + " ";
    std::string tail = " COMMENT \"\"";
    // Fatal, because the lengths subtracted below only make sense when both ends match.
    ASSERT_TRUE(line.starts_with(head) && line.ends_with(tail)) << line;
    // For a varchar with default abc, cutting "  `c` STRING " and the COMMENT part leaves NOT NULL
    // DEFAULT "abc".
    EXPECT_EQ(line.substr(head.size(), line.size() - head.size() - tail.size()), c.expected)
        << c.dataType << " " << c.def.value_or("(none)");
  }
}

TEST(MySQLCorvaneLine, Comments) {
  struct Case {
    std::string comment, expected;
  };
  // Each line-break character becomes one blank, so "\r\n" turns into two. A backslash at the end
  // has to be doubled, or it would escape the quote that closes the comment.
  const Case cases[] = {
      {"plain", "plain"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"two\nlines\r\nhere", "two lines  here"},
      {"ends with \\", "ends with \\\\"},
      {"it's ü中", "it's ü中"},
  };
  Lines lines;
  for (const Case& c : cases)
    EXPECT_EQ(lines.Corvane({.dataType = "int", .columnType = "int(11)", .comment = c.comment}),
              "  `c` INT(11) NOT NULL  COMMENT \"" + c.expected + "\"");
}

TEST(MySQLFlinkLine, Types) {
  struct Case {
    std::string dataType, columnType;
    uint64_t precision;
    std::string expected;
  };
  // Flink types carry no display width, and no blank is left where "unsigned" stood. An unsigned
  // bigint reaches 18446744073709551615, which has 20 digits, hence DECIMAL(20, 0). The two lines
  // part ways for some types: bit(1) is BOOLEAN here and TINYINT there, and binary types keep
  // their own names instead of becoming STRING.
  const Case cases[] = {
      {"tinyint", "tinyint(4)", 3, "TINYINT"},
      {"tinyint", "tinyint(3) unsigned", 3, "SMALLINT"},
      {"smallint", "smallint(6)", 5, "SMALLINT"},
      {"smallint", "smallint(5) unsigned", 5, "INT"},
      {"mediumint", "mediumint(9)", 7, "INT"},
      {"mediumint", "mediumint(8) unsigned", 7, "BIGINT"},
      {"int", "int(11)", 10, "INT"},
      {"int", "int(10) unsigned", 10, "BIGINT"},
      {"integer", "integer", 10, "INT"},
      {"bigint", "bigint(20)", 19, "BIGINT"},
      {"bigint", "bigint(20) unsigned", 20, "DECIMAL(20, 0)"},
      {"bit", "bit(1)", 1, "BOOLEAN"},
      {"bit", "bit(8)", 8, "BINARY"},
      {"float", "float", 12, "FLOAT"},
      {"real", "real", 22, "FLOAT"},
      {"double", "double", 22, "DOUBLE"},
      {"date", "date", 0, "DATE"},
      {"time", "time", 0, "TIMESTAMP"},
      {"datetime", "datetime(3)", 0, "TIMESTAMP"},
      {"timestamp", "timestamp", 0, "TIMESTAMP"},
      {"binary", "binary(4)", 0, "BINARY"},
      {"varbinary", "varbinary(4)", 0, "VARBINARY"},
      {"char", "char(3)", 0, "STRING"},
      {"varchar", "varchar(20)", 0, "STRING"},
      {"text", "text", 0, "STRING"},
      {"longblob", "longblob", 0, "STRING"},
      {"enum", "enum('a')", 0, "STRING"},
      {"set", "set('a')", 0, "STRING"},
      {"json", "json", 0, "STRING"},
      {"year", "year(4)", 0, "STRING"},
      {"geometry", "geometry", 0, "STRING"},
  };
  Lines lines;
  for (const Case& c : cases)
    EXPECT_EQ(lines.Flink({.dataType = c.dataType, .columnType = c.columnType,
                           .precision = c.precision}),
              "  `c` " + c.expected + " NOT NULL")
        << c.columnType;
}

// Defaults and comments have no place in the Flink line. Nullability can differ from the Corvane
// line too: a NOT NULL datetime with default CURRENT_TIMESTAMP becomes NULL there, because the
// default is dropped, but stays NOT NULL here. The mapping therefore has to keep the source's
// nullability apart from the loosened one.
TEST(MySQLFlinkLine, NameAndNullabilityOnly) {
  Lines lines;
  EXPECT_EQ(lines.Flink({.name = "id", .dataType = "int", .columnType = "int(11)"}),
            "  `id` INT NOT NULL");
  EXPECT_EQ(lines.Flink({.name = "a`b", .dataType = "date", .nullable = "YES",
                         .def = "0000-00-00"}),
            "  `a``b` DATE NULL");
  // A date default that cannot be read leaves the Flink line alone.
  EXPECT_EQ(lines.Flink({.dataType = "datetime", .def = "CURRENT_TIMESTAMP"}),
            "  `c` TIMESTAMP NOT NULL");
}

}  // namespace
}  // namespace cddl
