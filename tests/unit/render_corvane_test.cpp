// The target table statements, compared byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/corvane.h"
#include "fake_provider.h"

namespace cddl {
namespace {

using testing::AddRule;
using testing::At;
using testing::FakeProvider;
using testing::kGiB;
using testing::kMiB;
using testing::FakeTable;
using ::testing::HasSubstr;
using ::testing::Not;

// Renders CREATE TABLE statements for the Corvane target from hand-made source tables and compares
// the text. A test sets up a Config with one rule, registers tables with a fake provider, calls
// Render and reads the result list, where the CREATE DATABASE statement comes first and the tables
// follow in the order they were added. Rule fields and tables must be in place before rendering.
// The clock is pinned because a table's age decides its daily volume and the end of its partition
// range: one created on 2024-05-05 is ten days old here and its range ends on 2024-05-16.
const Time kNow = At(2024, 5, 15, 10);

// GoogleTest builds a new fixture object for every test, so rule fields changed and tables added
// in one test do not reach the next.
class CorvaneTest : public ::testing::Test {
 protected:
  CorvaneTest() : rule(AddRule(config, "1")) {
    config.DBType = DBSourceType::MySQL;
    config.BENum = 3;
  }

  DDLResult Run() { return Render<Corvane>(config, provider, kNow); }

  // The CREATE TABLE statement of a rule with this one table.
  std::string TableStatement(const FakeTable& def) {
    provider.AddTable(rule, def);
    DDLResult result = Run();
    // Two statements are the database and the one table, so a second call in the same test would
    // fail this count. It is EXPECT because the ASSERT form can only be used in a function that
    // returns void.
    EXPECT_EQ(result.all.size(), 2u);
    return std::string(result.all.back());
  }

  // Members are initialised in declaration order. The constructor binds rule to an entry inside
  // config, so config has to stay declared above rule.
  Config config;
  TableRule& rule;
  FakeProvider provider;
};

TEST_F(CorvaneTest, PrimaryKeyTable) {
  // The key column is second in the source and the comment holds quotes, a CR LF pair and a
  // backslash, so one table covers both the reordering and the escaping.
  TableColumns& table = provider.AddTable(
      rule, {.name = "orders",
             .columns = {{"created_at", "datetime", "YES"}, {"id"}, {"amount", "decimal"}},
             .primary = {{"PRIMARY", "id"}},
             .comment = "Orders \"main\"\r\nsecond line \\",
             .dataLength = 512 * kMiB,
             .created = At(2020, 1, 1)});

  DDLResult got = Run();

  ASSERT_EQ(got.all.size(), 2u);
  EXPECT_EQ(got.all[0], "CREATE DATABASE IF NOT EXISTS `shop`");
  // The key column id moves to the front and the other columns keep their source order. In the
  // comment CR and LF each turn into one space, which is why two spaces precede "second". At 512
  // MiB the table gets one bucket and no partitions.
  EXPECT_EQ(got.all[1],
            "CREATE TABLE IF NOT EXISTS `shop`.`orders` (\n"
            "  `id` int NOT NULL  COMMENT \"\",\n"
            "  `created_at` datetime NULL  COMMENT \"\",\n"
            "  `amount` decimal NOT NULL  COMMENT \"\"\n"
            ") ENGINE=olap\n"
            "PRIMARY KEY(`id`)\n"
            "COMMENT \"Orders \\\"main\\\"  second line \\\\\"\n"
            "DISTRIBUTED BY HASH(`id`) BUCKETS 1\n"
            "PROPERTIES (\n"
            "  \"replication_num\" = \"3\"\n"
            ")");
  // With a single rule the per-rule list and the overall list hold the same statements, the
  // database included.
  EXPECT_EQ(got.perRule.at("1"), got.all);
  // The selection stays as it was: the statement has its own order.
  ASSERT_EQ(table.Columns.size(), 3u);
  EXPECT_EQ(table.Columns[0]->COLUMN_NAME, "created_at");
  EXPECT_EQ(table.Columns[1]->COLUMN_NAME, "id");
}

// With neither a primary nor a unique key the statement falls back to DUPLICATE KEY over the first
// three columns, and the hash uses the same three; the fourth column, at, stays out of both.
TEST_F(CorvaneTest, LargeKeylessTableGetsRangePartitions) {
  // Adding a single entry leaves the rule's other properties in place; it has to appear merged
  // with the computed ones, in key order.
  rule.Properties["storage_medium"] = "SSD";
  // 200 GiB over 10 days: 20 GiB a day, DAY partitions, 21 buckets.
  std::string got = TableStatement(
      {.name = "events",
       .columns = {{"id", "bigint"}, {"kind", "varchar", "YES"},
                   {"day", "date", "YES"}, {"at", "datetime"}},
       .dataLength = 200 * kGiB,
       .created = At(2024, 5, 5, 10)});

  // Both day and at could partition the table, and the first in column order wins. The range
  // starts on the creation date and ends the day after kNow, so the current day is covered. The
  // bucket count appears twice, in the DISTRIBUTED BY clause and in dynamic_partition.buckets, and
  // the two must agree.
  EXPECT_EQ(got,
            "CREATE TABLE IF NOT EXISTS `shop`.`events` (\n"
            "  `id` bigint NOT NULL  COMMENT \"\",\n"
            "  `kind` varchar NULL  COMMENT \"\",\n"
            "  `day` date NULL  COMMENT \"\",\n"
            "  `at` datetime NOT NULL  COMMENT \"\"\n"
            ") ENGINE=olap\n"
            "DUPLICATE KEY(`id`, `kind`, `day`)\n"
            "COMMENT \"\"\n"
            "PARTITION BY RANGE (day) (\n"
            "  START (\"2024-05-05\") END (\"2024-05-16\") EVERY (INTERVAL 1 day)\n"
            ")\n"
            "DISTRIBUTED BY HASH(`id`, `kind`, `day`) BUCKETS 21\n"
            "PROPERTIES (\n"
            "  \"dynamic_partition.buckets\" = \"21\",\n"
            "  \"dynamic_partition.enable\" = \"true\",\n"
            "  \"dynamic_partition.end\" = \"3\",\n"
            "  \"dynamic_partition.prefix\" = \"auto_gen_p_\",\n"
            "  \"dynamic_partition.time_unit\" = \"DAY\",\n"
            "  \"replication_num\" = \"3\",\n"
            "  \"storage_medium\" = \"SSD\"\n"
            ")");
}

// A partition column taken from the catalog is written bare only when its
// name is plain; any other name is quoted, so it cannot change the statement.
TEST_F(CorvaneTest, PartitionColumnFromTheCatalogIsQuotedUnlessPlain) {
  struct Case {
    std::string name, written;
  };
  // Plain means an ASCII letter or underscore first, then letters, digits or underscores. A
  // leading digit, a space, a bracket, a backtick or a non-ASCII letter each lead to quoting, and
  // a backtick inside the name is doubled.
  const std::vector<Case> cases{
      {"at", "at"},
      {"_at2", "_at2"},
      {"event time", "`event time`"},
      {"d) (x", "`d) (x`"},
      {"2nd", "`2nd`"},
      {"a`b", "`a``b`"},
      {"zeit_ä", "`zeit_ä`"},
  };
  // Every table has the size and age that lead to partitions, since a smaller one would have no
  // PARTITION BY clause to look at.
  for (size_t i = 0; i < cases.size(); ++i)
    provider.AddTable(rule, {.name = "events_" + std::to_string(i),
                             .columns = {{"id"}, {cases[i].name, "datetime"}},
                             .dataLength = 200 * kGiB,
                             .created = At(2024, 5, 5, 10)});
  DDLResult result = Run();
  ASSERT_EQ(result.all.size(), cases.size() + 1);
  // Statement 0 is the database, so the table of case i is at i + 1.
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_THAT(std::string(result.all[i + 1]),
                HasSubstr("PARTITION BY RANGE (" + cases[i].written + ") (\n"))
        << cases[i].name;
}

// Each rule text goes into the statement as written, which is why the values here carry their own
// backticks. Without them this table would be partitioned by day, keyed on id, kind and day, and
// given 21 buckets.
TEST_F(CorvaneTest, RuleTextsReplaceComputedPieces) {
  rule.PartitionKey = "`at`";
  rule.Partitions = "  PARTITION p1 VALUES LESS THAN (\"2024-01-01\")";
  rule.DuplicateKeys = "`kind`, `id`";
  rule.DistributedBy = "`kind`";
  // A fixed bucket count replaces the computed one in both places, the DISTRIBUTED BY clause and
  // dynamic_partition.buckets.
  rule.Buckets = 7;
  std::string got = TableStatement(
      {.name = "events",
       .columns = {{"id", "bigint"}, {"kind", "varchar"}, {"day", "date"}, {"at", "datetime"}},
       .dataLength = 200 * kGiB,
       .created = At(2024, 5, 5, 10)});

  EXPECT_EQ(got,
            "CREATE TABLE IF NOT EXISTS `shop`.`events` (\n"
            "  `id` bigint NOT NULL  COMMENT \"\",\n"
            "  `kind` varchar NOT NULL  COMMENT \"\",\n"
            "  `day` date NOT NULL  COMMENT \"\",\n"
            "  `at` datetime NOT NULL  COMMENT \"\"\n"
            ") ENGINE=olap\n"
            "DUPLICATE KEY(`kind`, `id`)\n"
            "COMMENT \"\"\n"
            "PARTITION BY RANGE (`at`) (\n"
            "  PARTITION p1 VALUES LESS THAN (\"2024-01-01\")\n"
            ")\n"
            "DISTRIBUTED BY HASH(`kind`) BUCKETS 7\n"
            "PROPERTIES (\n"
            "  \"dynamic_partition.buckets\" = \"7\",\n"
            "  \"dynamic_partition.enable\" = \"true\",\n"
            "  \"dynamic_partition.end\" = \"3\",\n"
            "  \"dynamic_partition.prefix\" = \"auto_gen_p_\",\n"
            "  \"dynamic_partition.time_unit\" = \"DAY\",\n"
            "  \"replication_num\" = \"3\"\n"
            ")");
}

// A time unit set by the rule turns off the whole group of computed dynamic_partition entries, not
// just that one: buckets, end and prefix are missing from the list. The PARTITION BY clause does
// not depend on this and is still written. The timestamp type counts as a partition column too.
TEST_F(CorvaneTest, RuleTimeUnitKeepsRuleEntriesButStillPartitions) {
  rule.Properties["dynamic_partition.time_unit"] = "WEEK";
  rule.Properties["dynamic_partition.enable"] = "false";
  std::string got = TableStatement({.name = "events",
                                    .columns = {{"id"}, {"at", "timestamp"}},
                                    .dataLength = 200 * kGiB,
                                    .created = At(2024, 5, 5, 10)});

  EXPECT_THAT(got, HasSubstr("PARTITION BY RANGE (at) (\n  START (\"2024-05-05\")"));
  // The text runs from the opening bracket to the closing one, so an additional property anywhere
  // in the list would break the match.
  EXPECT_THAT(got, HasSubstr("PROPERTIES (\n"
                             "  \"dynamic_partition.enable\" = \"false\",\n"
                             "  \"dynamic_partition.time_unit\" = \"WEEK\",\n"
                             "  \"replication_num\" = \"3\"\n)"));
}

// Type names are compared in lower case as they stand: "DATE" does not match and "time" is no date
// type. Only the PARTITION BY clause depends on finding a column; the dynamic entries follow from
// the size alone.
TEST_F(CorvaneTest, LargeTableWithoutDateColumnStillGetsDynamicEntries) {
  std::string got = TableStatement({.name = "blobs",
                                    .columns = {{"id"}, {"d", "DATE"}, {"t", "time"}},
                                    .dataLength = 200 * kGiB,
                                    .created = At(2024, 5, 5, 10)});

  EXPECT_THAT(got, Not(HasSubstr("PARTITION BY")));
  EXPECT_THAT(got, HasSubstr("DUPLICATE KEY(`id`, `d`, `t`)\n"));
  EXPECT_THAT(got, HasSubstr("  \"dynamic_partition.buckets\" = \"21\",\n"
                             "  \"dynamic_partition.enable\" = \"true\",\n"));
}

TEST_F(CorvaneTest, SmallKeylessTableIgnoresRulePartitions) {
  // The rule text only fills a partition clause that the table gets anyway; it does not cause one.
  rule.Partitions = "  PARTITION p1 VALUES LESS THAN (\"2024-01-01\")";
  // One byte short of 100 GiB, which still counts as small.
  std::string got = TableStatement({.name = "small",
                                    .columns = {{"a"}, {"at", "datetime"}},
                                    .dataLength = 100 * kGiB - 1,
                                    .created = At(2024, 5, 5, 10)});

  EXPECT_EQ(got,
            "CREATE TABLE IF NOT EXISTS `shop`.`small` (\n"
            "  `a` int NOT NULL  COMMENT \"\",\n"
            "  `at` datetime NOT NULL  COMMENT \"\"\n"
            ") ENGINE=olap\n"
            "DUPLICATE KEY(`a`, `at`)\n"
            "COMMENT \"\"\n"
            "DISTRIBUTED BY HASH(`a`, `at`) BUCKETS 300\n"
            "PROPERTIES (\n"
            "  \"replication_num\" = \"3\"\n"
            ")");
}

// Both settings belong to tables without a key. The two tables differ only in their name and
// primary key, so any difference in the statements comes from the key.
TEST_F(CorvaneTest, KeyedTablesIgnoreDuplicateKeysAndPartitions) {
  rule.DuplicateKeys = "`a`";
  rule.Partitions = "  PARTITION p1 VALUES LESS THAN (\"2024-01-01\")";
  FakeTable large{.name = "large",
                  .columns = {{"a"}, {"id"}, {"at", "datetime"}},
                  .dataLength = 200 * kGiB,
                  .created = At(2024, 5, 5, 10)};
  FakeTable keyed = large;
  keyed.name = "keyed";
  keyed.primary = {{"PRIMARY", "id"}};
  provider.AddTable(rule, large);
  provider.AddTable(rule, keyed);

  DDLResult got = Run();

  ASSERT_EQ(got.all.size(), 3u);
  EXPECT_THAT(got.all[1], HasSubstr("DUPLICATE KEY(`a`)\n"));
  // DuplicateKeys changes the key clause alone. The hash columns keep their computed value unless
  // DistributedBy is set.
  EXPECT_THAT(got.all[1], HasSubstr("DISTRIBUTED BY HASH(`a`, `id`, `at`) BUCKETS 21\n"));
  EXPECT_THAT(got.all[1], HasSubstr("\"dynamic_partition.enable\""));
  // No partitions and no dynamic entries, yet still 21 buckets: the count comes from size and age,
  // whether or not the table ends up partitioned.
  EXPECT_EQ(got.all[2],
            "CREATE TABLE IF NOT EXISTS `shop`.`keyed` (\n"
            "  `id` int NOT NULL  COMMENT \"\",\n"
            "  `a` int NOT NULL  COMMENT \"\",\n"
            "  `at` datetime NOT NULL  COMMENT \"\"\n"
            ") ENGINE=olap\n"
            "PRIMARY KEY(`id`)\n"
            "COMMENT \"\"\n"
            "DISTRIBUTED BY HASH(`id`) BUCKETS 21\n"
            "PROPERTIES (\n"
            "  \"replication_num\" = \"3\"\n"
            ")");
}

TEST_F(CorvaneTest, KeySourceFollowsPrimaryThenUnique) {
  struct Case {
    std::string name;
    std::vector<testing::FakeKey> primary, unique;
    std::string wantKey;
  } cases[] = {
      {"unique_only", {}, {{"uk", "b"}, {"uk", "a"}}, "PRIMARY KEY(`b`, `a`)\n"},
      // A primary key with a nullable column means no key at all.
      {"nullable_primary", {{"PRIMARY", "n"}}, {{"uk", "a"}}, "DUPLICATE KEY(`a`, `b`, `n`)\n"},
      {"neither", {}, {}, "DUPLICATE KEY(`a`, `b`, `n`)\n"},
  };
  for (const Case& c : cases)
    provider.AddTable(rule, {.name = c.name,
                             .columns = {{"a"}, {"b"}, {"n", "int", "YES"}},
                             .primary = c.primary,
                             .unique = c.unique});

  DDLResult got = Run();

  ASSERT_EQ(got.all.size(), 4u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_THAT(got.all[i + 1], HasSubstr(") ENGINE=olap\n" + cases[i].wantKey))
        << cases[i].name;
}

// The source kind and, for ClickHouse only, the engine choose the key keyword. ClickHouse engine
// names are matched case-sensitively, so "mergetree" falls through to PRIMARY KEY like any other
// unlisted name. MySQL and Hive ignore the engine.
TEST(CorvaneKeyModelTest, ByConfiguredSourceKindAndEngine) {
  struct Case {
    DBSourceType source;
    std::string engine, wantKey;
  } cases[] = {
      {DBSourceType::MySQL, "InnoDB", "PRIMARY KEY(`k`)\n"},
      {DBSourceType::MySQL, "MergeTree", "PRIMARY KEY(`k`)\n"},
      {DBSourceType::ClickHouse, "MergeTree", "DUPLICATE KEY(`k`)\n"},
      {DBSourceType::ClickHouse, "SummingMergeTree", "AGGREGATE KEY(`k`)\n"},
      {DBSourceType::ClickHouse, "ReplacingMergeTree", "PRIMARY KEY(`k`)\n"},
      {DBSourceType::ClickHouse, "mergetree", "PRIMARY KEY(`k`)\n"},
      {DBSourceType::Hive, "", "DUPLICATE KEY(`k`)\n"},
      {DBSourceType::Hive, "SummingMergeTree", "DUPLICATE KEY(`k`)\n"},
  };
  for (const Case& c : cases) {
    Config config;
    config.DBType = c.source;
    FakeProvider provider;
    provider.kind = c.source;
    TableRule& rule = AddRule(config, "1");
    provider.AddTable(rule, {.name = "t",
                             .columns = {{"v"}, {"k"}},
                             .primary = {{"PRIMARY", "k"}},
                             .engine = c.engine});

    DDLResult got = Render<Corvane>(config, provider, kNow);

    ASSERT_EQ(got.all.size(), 2u);
    // The source's primary key column k is used under every keyword, DUPLICATE KEY included. Were
    // it lost, the first column v would show up here.
    EXPECT_THAT(got.all[1], HasSubstr(") ENGINE=olap\n" + c.wantKey +
                                      "COMMENT \"\"\nDISTRIBUTED BY HASH(`k`) BUCKETS 1\n"))
        << ToString(c.source) << " " << c.engine;
  }
}

TEST_F(CorvaneTest, QuotesNamesAndPropertyTexts) {
  // Assigning the whole map drops the entries AddRule left there, so replication_num is absent
  // from the expected text below.
  rule.Properties = {{"re\"p", "a\\b"}};
  std::string got = TableStatement({.catalog = "sh`op",
                                    .name = "or`ders",
                                    .columns = {{"i`d"}, {"v"}},
                                    .primary = {{"PRIMARY", "i`d"}},
                                    .comment = "two\nlines"});

  // Two ways of quoting meet here: a backtick inside a name is doubled, while quotes and
  // backslashes in property texts are escaped with a backslash.
  EXPECT_EQ(got,
            "CREATE TABLE IF NOT EXISTS `sh``op`.`or``ders` (\n"
            "  `i``d` int NOT NULL  COMMENT \"\",\n"
            "  `v` int NOT NULL  COMMENT \"\"\n"
            ") ENGINE=olap\n"
            "PRIMARY KEY(`i``d`)\n"
            "COMMENT \"two lines\"\n"
            "DISTRIBUTED BY HASH(`i``d`) BUCKETS 1\n"
            "PROPERTIES (\n"
            "  \"re\\\"p\" = \"a\\\\b\"\n"
            ")");
}

}  // namespace
}  // namespace cddl
