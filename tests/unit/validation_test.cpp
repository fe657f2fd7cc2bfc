// The validation: checks chosen by mapped type, shards' values combined,
// exact decimal sums, the source's statement and the Corvane script.
#include "map/validation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/validation.h"
#include "scripted_connection.h"
#include "source/validation_read.h"

namespace cddl {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The sum keeps the longer fraction of the two, so 0.01 + -0.01 gives "0.00" and not "0". Missing
// leading zeros are added (".5" + "1" is "1.5") and surplus ones dropped ("007" + "3" is "10").
// The 29 nines exceed a 64-bit integer, and the result is still exact.
TEST(ValidationTest, AddsDecimalsExactly) {
  struct Case {
    std::string_view a, b;
    // No value means that an operand is not a plain decimal: an exponent, an empty text, a second
    // point or a second sign.
    std::optional<std::string> sum;
  };
  for (const Case& c : std::vector<Case>{
           {"1", "2", "3"},
           {"10.50", "-3.25", "7.25"},
           {"-3.25", "0.01", "-3.24"},
           {"0.01", "-0.01", "0.00"},
           {".5", "1", "1.5"},
           {"-.5", "0", "-0.5"},
           {"-1.5", "-2.25", "-3.75"},
           {"99999999999999999999999999999", "1", "100000000000000000000000000000"},
           {"007", "3", "10"},
           {"1e5", "1", std::nullopt},
           {"", "1", std::nullopt},
           {"1.2.3", "1", std::nullopt},
           {"--1", "1", std::nullopt},
       })
    EXPECT_EQ(AddDecimals(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

// Zeros are dropped only behind a decimal point: "10:00:00" ends in zeros too and stays whole.
// When the fraction is all zeros the point goes with them.
TEST(ValidationTest, TemporalTextDropsTrailingZerosOfTheFraction) {
  EXPECT_EQ(TemporalText("2024-01-01 10:00:00.500000"), "2024-01-01 10:00:00.5");
  EXPECT_EQ(TemporalText("2024-01-01 10:00:00.000"), "2024-01-01 10:00:00");
  EXPECT_EQ(TemporalText("2024-01-01 10:00:00"), "2024-01-01 10:00:00");
  EXPECT_EQ(TemporalText("2024-01-01"), "2024-01-01");
}

// One table of columns of each kind of check, mapped as given.
struct Fixture {
  // The members point at one another: ruled at rule, source at table, mapped at ruled and source.
  // A copied or moved Fixture would still point into the old one, so the tests use it in place.
  TableRule rule{.Seq = "3"};
  Table table, shard0, shard1;
  // A deque, because appending to it leaves the addresses of earlier elements valid;
  // source.Columns keeps pointers to them.
  std::deque<Column> columns;
  TableColumns source;
  RuledTables ruled{.Rule = &rule};
  MappedTable mapped;

  Fixture() {
    table.TABLE_SCHEMA = "s";
    table.TABLE_NAME = "t";
    shard0.TABLE_SCHEMA = shard1.TABLE_SCHEMA = "s";
    shard0.TABLE_NAME = "t_0";
    shard1.TABLE_NAME = "t_1";
    source.Table = &table;
    mapped = MappedTable{.ruled = &ruled, .source = &source, .database = "db", .name = "t"};
  }
  // Adds the column to the source and to the mapped table together, so both lists have the same
  // length and order. The changes argument holds flags for what the mapping did to the type, such
  // as kPrecisionClamped; dataType is the type in the source.
  void Add(std::string_view name, std::string type, uint32_t changes = 0,
           std::string_view dataType = "") {
    Column& column = columns.emplace_back();
    column.COLUMN_NAME = name;
    column.DATA_TYPE = dataType;
    source.Columns.push_back(&column);
    mapped.columns.push_back(
        MappedColumn{.name = column.COLUMN_NAME, .type = std::move(type), .changes = changes});
  }
};

// With made set, lists the checks that will run; otherwise those left out, which are recognized by
// having a reason in leftOut. Plan order is kept.
std::vector<std::string> Names(const ValidatedTable& table, bool made) {
  std::vector<std::string> out;
  for (const ValidationCheck& check : table.checks)
    if (check.leftOut.empty() == made) out.push_back(check.name);
  return out;
}

TEST(ValidationTest, ChoosesChecksByMappedTypeAndLeavesOutWhatALoadChanges) {
  Fixture f;
  f.Add("i", "BIGINT");
  f.Add("d", "DECIMAL(12, 2)");
  // The type alone would call for a sum, but clamping can change the values, so only the count of
  // non-null values can still be compared. The fallen-back column below loses its length sum in
  // the same way.
  f.Add("clamped", "DECIMAL(38, 9)", kPrecisionClamped);
  f.Add("v", "VARCHAR(40)");
  f.Add("fell", "STRING", kTypeFellBack);
  f.Add("day", "DATE");
  f.Add("at", "DATETIME", 0, "timestamp");
  f.Add("b", "BOOLEAN");
  f.Add("x", "DOUBLE");
  SourceTraits traits;
  // Decides by the source type, not the mapped one: "at" and an ordinary DATETIME are mapped
  // alike, but this one loses its minimum and maximum.
  traits.zonedTime = [](const Column& column) { return column.DATA_TYPE == "timestamp"; };
  ValidatedTable plan = PlanValidation(f.mapped, traits);
  EXPECT_EQ(plan.rule, "3");
  EXPECT_EQ(plan.database, "db");
  EXPECT_THAT(plan.sources, ElementsAre(&f.table));
  EXPECT_THAT(Names(plan, true),
              ElementsAre("rows", "sum(i)", "sum(d)", "non_null(clamped)", "length_sum(v)",
                          "non_null(fell)", "min(day)", "max(day)", "non_null(at)",
                          "true_count(b)", "non_null(x)"));
  EXPECT_THAT(Names(plan, false),
              ElementsAre("sum(clamped)", "length_sum(fell)", "min(at)", "max(at)"));
  // Left-out checks keep their place in the plan: rows, two sums, two checks for "clamped", one
  // for "v", two for "fell" and two for "day" fill 0 to 9.
  EXPECT_EQ(plan.checks[10].name, "min(at)");
  EXPECT_THAT(plan.checks[10].leftOut, HasSubstr("time zone"));
  // Of the 15 checks the four left out ask the source for nothing, which leaves 11 aggregates.
  EXPECT_EQ(ValidationAggregates(plan).size(), 11u);
}

TEST(ValidationTest, CombinesTheShardsValues) {
  Fixture f;
  f.Add("amount", "DECIMAL(12, 2)");
  f.Add("day", "DATETIME");
  // Once shards are given, the plan reads them in place of the table itself.
  f.source.ShardTables = {&f.shard0, &f.shard1};
  ValidatedTable plan = PlanValidation(f.mapped, SourceTraits{});
  ASSERT_THAT(plan.sources, ElementsAre(&f.shard0, &f.shard1));
  // rows, sum(amount), min(day), max(day)
  std::vector<AggregateValues> reads{
      {.values = {"3", "10.50", "2024-01-01 08:00:00.250", "2024-03-01 10:00:00"}},
      {.values = {"2", "-3.25", "2023-12-31 23:59:59", "2024-02-01 00:00:00"}},
  };
  // Values are matched by position: one read per shard, and in it one value per aggregate. Rows
  // give 3 + 2 = 5, the sum 10.50 - 3.25 = 7.25, and the extremes are the earliest and the latest
  // over both shards.
  SetSourceValues(plan, reads, "2026-01-01 00:00:00+00:00");
  EXPECT_EQ(plan.checks[0].sourceValue, "5");
  EXPECT_EQ(plan.checks[1].sourceValue, "7.25");
  EXPECT_EQ(plan.checks[2].sourceValue, "2023-12-31 23:59:59");
  EXPECT_EQ(plan.checks[3].sourceValue, "2024-03-01 10:00:00");

  // A shard without rows adds no sum and no extreme, whatever it answers.
  ValidatedTable again = PlanValidation(f.mapped, SourceTraits{});
  // With zero rows the other answers are ignored; otherwise "0000-00-00 00:00:00" would become the
  // minimum.
  reads[1].values = {"0", "0", "0000-00-00 00:00:00", "0000-00-00 00:00:00"};
  SetSourceValues(again, reads, "");
  EXPECT_EQ(again.checks[1].sourceValue, "10.50");
  EXPECT_EQ(again.checks[2].sourceValue, "2024-01-01 08:00:00.25");

  ValidatedTable failed = PlanValidation(f.mapped, SourceTraits{});
  // One shard that can't be read fails the whole table, since totals over the rest would not be
  // comparable.
  reads[1] = {.failure = "permission denied for table t_1"};
  SetSourceValues(failed, reads, "");
  EXPECT_EQ(failed.failure, "permission denied for table t_1");

  ValidatedTable odd = PlanValidation(f.mapped, SourceTraits{});
  // An answer that is no number costs only its own check: the row count still adds up to 3 + 1 =
  // 4, and the script no longer mentions the column.
  reads[1] = {.values = {"1", "+00 01:00:00", "2024-01-01", "2024-01-01"}};
  SetSourceValues(odd, reads, "");
  EXPECT_EQ(odd.checks[1].leftOut, "the source's answer is not a number");
  EXPECT_EQ(odd.checks[1].sourceValue, std::nullopt);
  EXPECT_EQ(odd.checks[0].sourceValue, "4");
  EXPECT_THAT(ValidationStatement(odd), ::testing::Not(HasSubstr("amount")));
}

TEST(ValidationTest, TheSourceStatementReadsEveryAggregateInOneScan) {
  testing::ScriptedConnection quoting;
  std::vector<AggregateOf> aggregates{{Aggregate::kRows},
                                      {Aggregate::kSum, "a`b"},
                                      {Aggregate::kLengthSum, "n"},
                                      {Aggregate::kMin, "d"},
                                      {Aggregate::kMax, "d"},
                                      {Aggregate::kTrueCount, "f"},
                                      {Aggregate::kNonNullCount, "x"}};
  // Each alias is c plus the position in the list, so a result column can be traced back to its
  // aggregate. The connection quotes the names and doubles the backtick inside "a`b".
  EXPECT_EQ(AggregateStatement(AggregateDialect{}, quoting, "`s`.`t`", aggregates),
            "SELECT COUNT(*) AS c0, SUM(`a``b`) AS c1, SUM(CHAR_LENGTH(`n`)) AS c2, "
            "MIN(`d`) AS c3, MAX(`d`) AS c4, COUNT(CASE WHEN `f` <> 0 THEN 1 END) AS c5, "
            "COUNT(`x`) AS c6 FROM `s`.`t`");
  // The patterns nest: the length expression becomes the argument of the sum pattern, which uses
  // it twice through {0}. asText wraps the minimum and maximum but not counts or sums.
  AggregateDialect other{.count = "COUNT_BIG({})",
                         .sum = "if(count({0}) = 0, NULL, sum({0}))",
                         .length = "LEN({})",
                         .isTrue = "{}",
                         .asText = "CAST({} AS text)"};
  EXPECT_EQ(AggregateStatement(other, quoting, "r", aggregates),
            "SELECT COUNT_BIG(*) AS c0, if(count(`a``b`) = 0, NULL, sum(`a``b`)) AS c1, "
            "if(count(LEN(`n`)) = 0, NULL, sum(LEN(`n`))) AS c2, CAST(MIN(`d`) AS text) AS c3, "
            "CAST(MAX(`d`) AS text) AS c4, COUNT_BIG(CASE WHEN `f` THEN 1 END) AS c5, "
            "COUNT_BIG(`x`) AS c6 FROM r");
}

TEST(ValidationTest, TheScriptComparesWithTheSourcesValuesAsLiterals) {
  Fixture f;
  // The names go into the script both as string literals and as identifiers, which escape
  // differently: the quote and the backslash matter in the first, the backtick in the second.
  f.mapped.database = "d'b\\";
  f.mapped.name = "t`x";
  f.Add("amount", "DECIMAL(12, 2)");
  f.Add("day", "DATE");
  f.Add("at", "DATETIME");
  ValidatedTable plan = PlanValidation(f.mapped, SourceTraits{});
  std::vector<AggregateValues> reads{
      {.values = {"3", std::nullopt, "2024-01-01", "2024-02-01", "2024-01-01 10:00:00.5",
                  "2024-01-02 00:00:00"}}};
  SetSourceValues(plan, reads, "");
  std::string sql = ValidationStatement(plan);
  EXPECT_EQ(sql.substr(0, sql.find('\n')),
            "SELECT 'd\\'b\\\\' AS target_database, 't`x' AS target_table, 'rows' AS check_name, "
            "'3' AS source_value, CAST(COUNT(*) AS CHAR) AS corvane_value, CASE WHEN COUNT(*) = 3 "
            "THEN 'ok' ELSE 'DIFFERS' END AS result FROM `d'b\\`.`t``x`");
  // A missing source value is compared with IS NULL, because "= NULL" is not true in SQL even when
  // both sides are NULL.
  EXPECT_THAT(sql, HasSubstr("NULL AS source_value, CAST(SUM(`amount`) AS CHAR) AS corvane_value, "
                             "CASE WHEN SUM(`amount`) IS NULL THEN 'ok'"));
  EXPECT_THAT(sql, HasSubstr("MIN(`day`) = CAST('2024-01-01' AS DATE)"));
  // The literal gets DATETIME(6) when it has a fraction, so that the .5 is kept; the next one has
  // none and gets plain DATETIME.
  EXPECT_THAT(sql, HasSubstr("MIN(`at`) = CAST('2024-01-01 10:00:00.5' AS DATETIME(6))"));
  EXPECT_THAT(sql, HasSubstr("MAX(`at`) = CAST('2024-01-02 00:00:00' AS DATETIME)"));
  // Six checks make six SELECTs with five joints between them, each of which adds two line breaks.
  EXPECT_EQ(std::count(sql.begin(), sql.end(), '\n'), 2 * 5);

  // A failure overrides the source values set earlier: they are written as NULL and the result is
  // fixed to 'DIFFERS', so an unread table can't pass.
  plan.failure = "gone";
  sql = ValidationStatement(plan);
  EXPECT_THAT(sql, HasSubstr("NULL AS source_value, CAST(COUNT(*) AS CHAR) AS corvane_value, "
                             "'DIFFERS' AS result"));
  EXPECT_THAT(sql, ::testing::Not(HasSubstr("'ok'")));
}

}  // namespace
}  // namespace cddl
