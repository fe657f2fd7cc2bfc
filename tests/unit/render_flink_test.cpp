// The Flink job statements: full texts for one table of each shape, and the
// option sets of the source table per source kind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "render/flink.h"
#include "fake_provider.h"

namespace cddl {
namespace {

using testing::AddRule;
using testing::FakeProvider;
using ::testing::ElementsAre;

// Gives each source kind the same server and login, port 3306 included, so the option values
// expected below can be traced back to here. The password holds a single quote so that a statement
// carrying it also shows the quote doubled.
void SetSource(Config& config, DBSourceType type) {
  config.DBType = type;
  config.DBHost = "10.0.0.5";
  config.DBPort = 3306;
  config.DBUser = "reader";
  config.DBPassword = "it's";
}

// The options of a table statement, read back from its "  'k' = 'v'" lines.
PropertyMap Options(std::string_view statement) {
  PropertyMap options;
  // The statement must have an option part. The 9 is the length of ") with (\n" with its line
  // break, so reading starts at the first option line.
  std::istringstream lines(std::string(statement.substr(statement.find(") with (\n") + 9)));
  std::string line;
  while (std::getline(lines, line)) {
    // The closing parenthesis stands alone on its line and ends the options. The last option has
    // no comma, hence the test before the pop below.
    if (line == ")") break;
    if (line.ends_with(",")) line.pop_back();
    size_t eq = line.find("' = '");
    // The key starts at index 3, after two blanks and a quote. For "  'k' = 'v'" eq is 4, so the
    // key has 4 - 3 = 1 character, and the value starts at 9 with 11 - 4 - 6 = 1. Quotes are not
    // undoubled, so a password it's reads back as it''s.
    options[line.substr(3, eq - 3)] = line.substr(eq + 5, line.size() - eq - 6);
  }
  return options;
}

// The source table statements of a run, in the order of the walk.
std::vector<std::string> SourceTables(const DDLResult& result) {
  std::vector<std::string> out;
  // This walks perRule and not all, because for a Hive source the source table statement stands in
  // the rule's list and is left out of all. The "_src` (" test keeps the sink tables out. The
  // strings are copied, so the list outlives the temporary DDLResult that the callers pass.
  for (const auto& [seq, statements] : result.perRule)
    for (const auto& s : statements)
      if (s.starts_with("CREATE TABLE") && s.find("_src` (") != std::string::npos)
        out.emplace_back(s);
  return out;
}

// Compares the complete job of one keyed table: database, source table, sink table and insert, in
// that order. The options appear sorted by key, wherever each of them came from.
TEST(FlinkTest, MySQLTableStatements) {
  Config config;
  SetSource(config, DBSourceType::MySQL);
  TableRule& rule = AddRule(config, "1");
  // The run also fills in hostname, so the configured value must lose to DBHost. The other two
  // keys are not generated for MySQL and must come through as configured.
  rule.FlinkSourceProps = {{"hostname", "configured.example"},
                           {"scan.startup.mode", "initial"},
                           {"server-id", "5400"}};
  rule.FlinkSinkProps = {{"fenodes", "fe:8030"}, {"username", "root"}};
  FakeProvider provider;
  provider.kind = DBSourceType::MySQL;
  // The key column id is listed second here and expected first in both table statements, so the
  // renderer has to move key columns to the front.
  provider.AddTable(rule, {.name = "a",
                           .columns = {{"name", "varchar", "YES"}, {"id"}},
                           .primary = {{"PRIMARY", "id"}}});

  DDLResult got = Render<Flink>(config, provider);

  ASSERT_EQ(got.all.size(), 4u);
  EXPECT_EQ(got.all[0], "CREATE DATABASE IF NOT EXISTS `default_catalog`.`shop`");
  EXPECT_EQ(got.all[1],
            "CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`a_src` (\n"
            "  `id` INT NOT NULL,\n"
            "  `name` VARCHAR NULL,\n"
            "  PRIMARY KEY(`id`)\n"
            " NOT ENFORCED\n"
            ") with (\n"
            "  'connector' = 'mysql-cdc',\n"
            "  'database-name' = 'shop',\n"
            "  'hostname' = '10.0.0.5',\n"
            "  'password' = 'it''s',\n"
            "  'port' = '3306',\n"
            "  'scan.startup.mode' = 'initial',\n"
            "  'server-id' = '5400',\n"
            "  'table-name' = 'a',\n"
            "  'username' = 'reader'\n"
            ")");
  // The sink gets nothing of the source's server or login: its username is the one from
  // FlinkSinkProps. Apart from the configured entries it has the connector, the database and the
  // table name.
  EXPECT_EQ(got.all[2],
            "CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`a_sink` (\n"
            "  `id` INT NOT NULL,\n"
            "  `name` VARCHAR NULL,\n"
            "  PRIMARY KEY(`id`)\n"
            " NOT ENFORCED\n"
            ") with (\n"
            "  'connector' = 'corvane',\n"
            "  'database-name' = 'shop',\n"
            "  'fenodes' = 'fe:8030',\n"
            "  'table-name' = 'a',\n"
            "  'username' = 'root'\n"
            ")");
  EXPECT_EQ(got.all[3],
            "INSERT INTO `default_catalog`.`shop`.`a_sink` SELECT * FROM "
            "`default_catalog`.`shop`.`a_src`");
  // With a single rule, the rule's own list and the list of the whole run must be the same
  // statements in the same order.
  EXPECT_EQ(got.perRule.at("1"), got.all);

  // The same job with the password left to be filled in at apply time.
  config.SecretPlaceholder = "SRC_PW";
  DDLResult placeheld = Render<Flink>(config, provider);
  std::string expected(got.all[1]);
  // The quoted password 'it''s' is 7 characters long, outer quotes included. The placeholder takes
  // its place inside quotes of the same kind, and the rest of the statement must not change.
  expected.replace(expected.find("'it''s'"), 7, "'${SRC_PW}'");
  EXPECT_EQ(placeheld.all[1], expected);
}

// The provider reports a primary key on msg, a nullable text column, yet the table is rendered as
// one without a key. Neither statement gets a PRIMARY KEY line, and msg stays behind id instead of
// moving to the front. The expected prefixes run up to "with (", so a key part would break the
// match.
TEST(FlinkTest, KeylessTableHasNoPrimaryKeyPart) {
  Config config;
  SetSource(config, DBSourceType::MySQL);
  FakeProvider provider;
  provider.kind = DBSourceType::MySQL;
  provider.AddTable(AddRule(config, "1"),
                    {.name = "log", .columns = {{"id"}, {"msg", "text", "YES"}},
                     .primary = {{"PRIMARY", "msg"}}});

  DDLResult got = Render<Flink>(config, provider);

  ASSERT_EQ(got.all.size(), 4u);
  EXPECT_THAT(got.all[1], ::testing::StartsWith(
                              "CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`log_src` (\n"
                              "  `id` INT NOT NULL,\n  `msg` TEXT NULL\n) with (\n"));
  EXPECT_THAT(got.all[2], ::testing::StartsWith(
                              "CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`log_sink` (\n"
                              "  `id` INT NOT NULL,\n  `msg` TEXT NULL\n) with (\n"));
  // No flink.corvane.* entries: just the three generated ones.
  EXPECT_EQ(Options(got.all[2]),
            (PropertyMap{{"connector", "corvane"}, {"database-name", "shop"}, {"table-name", "log"}}));
}

// A plain positive number is the first id of its rule and goes up by one per table, because each
// MySQL binlog reader needs a server id of its own. So 5400 gives 5400, 5401 and 5402 to three
// tables, and the next rule starts again from its own 6400. A leading plus sign is accepted and
// dropped. A range, zero, a negative number, a leading blank or a number too large to count with
// is repeated unchanged for each table, and so is any value for TiDB and PostgreSQL.
TEST(FlinkTest, ServerIdsCountPerRuleForMySQL) {
  struct Case {
    DBSourceType source;
    std::string first, second;
    std::vector<std::string> want;
  } cases[] = {
      {DBSourceType::MySQL, "5400", "6400", {"5400", "5401", "5402", "6400", "6401"}},
      {DBSourceType::MySQL, "+5400", "6400", {"5400", "5401", "5402", "6400", "6401"}},
      {DBSourceType::MySQL, "5400-5404", "6400",
       {"5400-5404", "5400-5404", "5400-5404", "6400", "6401"}},
      {DBSourceType::MySQL, "0", "-3", {"0", "0", "0", "-3", "-3"}},
      {DBSourceType::MySQL, " 5400", "99999999999999999999",
       {" 5400", " 5400", " 5400", "99999999999999999999", "99999999999999999999"}},
      {DBSourceType::TiDB, "5400", "6400", {"5400", "5400", "5400", "6400", "6400"}},
      {DBSourceType::PgSQL, "5400", "6400", {"5400", "5400", "5400", "6400", "6400"}},
  };
  for (const Case& c : cases) {
    Config config;
    SetSource(config, c.source);
    FakeProvider provider;
    provider.kind = c.source;
    // Both references are used after the second AddRule, so adding a rule must not move the ones
    // already in the config.
    TableRule& first = AddRule(config, "1");
    TableRule& second = AddRule(config, "2");
    first.FlinkSourceProps = {{"server-id", c.first}};
    second.FlinkSourceProps = {{"server-id", c.second}};
    // The first rule gets three tables and the second two, which is why want lists five ids: three
    // of the first rule, then two of the second.
    for (const char* name : {"a", "b", "c"})
      provider.AddTable(first, {.name = name, .columns = {{"id"}}});
    for (const char* name : {"d", "e"})
      provider.AddTable(second, {.name = name, .columns = {{"id"}}});

    std::vector<std::string> got;
    // A source table without the option would add an empty string here, which matches none of the
    // expected lists.
    for (const auto& s : SourceTables(Render<Flink>(config, provider)))
      got.push_back(Options(s)["server-id"]);

    EXPECT_EQ(got, c.want) << ToString(c.source) << " " << c.first;
  }
}

// With no configured server-id there is no number to count from, so the option is left out and no
// default is made up.
TEST(FlinkTest, MySQLWithoutServerIdWritesNone) {
  Config config;
  SetSource(config, DBSourceType::MySQL);
  FakeProvider provider;
  provider.kind = DBSourceType::MySQL;
  provider.AddTable(AddRule(config, "1"), {.name = "a", .columns = {{"id"}}});

  std::vector<std::string> sources = SourceTables(Render<Flink>(config, provider));

  ASSERT_EQ(sources.size(), 1u);
  EXPECT_FALSE(Options(sources[0]).contains("server-id"));
}

// For TiDB the host, port, user and password set by SetSource must not show up among the options.
// That is also why a configured hostname keeps its own value h here, while for MySQL the run's
// host replaces it. The provider's pd-addresses entry is used as long as the rule does not
// configure that key itself.
TEST(FlinkTest, TiDBHasNoAccountAndSpecialEntriesYieldToConfiguredKeys) {
  struct Case {
    PropertyMap configured;
    PropertyMap want;
  } cases[] = {
      {{},
       {{"connector", "tidb-cdc"}, {"database-name", "shop"},
        {"pd-addresses", "pd0:2379"}, {"table-name", "t"}}},
      {{{"pd-addresses", "mine:2379"}, {"hostname", "h"}},
       {{"connector", "tidb-cdc"}, {"database-name", "shop"}, {"hostname", "h"},
        {"pd-addresses", "mine:2379"}, {"table-name", "t"}}},
  };
  for (const Case& c : cases) {
    Config config;
    SetSource(config, DBSourceType::TiDB);
    FakeProvider provider;
    provider.kind = DBSourceType::TiDB;
    provider.connectorName = "tidb-cdc";
    provider.specialProps = PropertyMap{{"pd-addresses", "pd0:2379"}};
    TableRule& rule = AddRule(config, "1");
    rule.FlinkSourceProps = c.configured;
    provider.AddTable(rule, {.name = "t", .columns = {{"id"}}});

    std::vector<std::string> sources = SourceTables(Render<Flink>(config, provider));

    ASSERT_EQ(sources.size(), 1u);
    // Comparing the whole map makes an unexpected extra option, such as a username, fail the test
    // as well.
    EXPECT_EQ(Options(sources[0]), c.want);
  }
}

// Three layers meet here. Generated values replace configured ones, and the provider's special
// entries then replace generated ones, except under a key that the rule configures. A configured
// key thus keeps the special entry away, but its own text is still lost to the generated value.
TEST(FlinkTest, SpecialEntriesReplaceGeneratedButNotConfiguredValues) {
  Config config;
  SetSource(config, DBSourceType::Oracle);
  FakeProvider provider;
  provider.kind = DBSourceType::Oracle;
  provider.combineSchemaName = true;
  provider.connectorName = "oracle-cdc";
  provider.specialProps =
      PropertyMap{{"database-name", "ORCLCDB"}, {"hostname", "special"}, {"debezium.x", "1"}};
  TableRule& configuresHost = AddRule(config, "1");
  configuresHost.FlinkSourceProps = {{"hostname", "configured"}};
  TableRule& configuresDatabase = AddRule(config, "2");
  configuresDatabase.FlinkSourceProps = {{"database-name", "MINE"}};
  provider.AddTable(configuresHost, {.catalog = "PDB1", .schema = "HR", .name = "EMP", .columns = {{"id"}}});
  provider.AddTable(configuresDatabase, {.catalog = "PDB1", .schema = "HR", .name = "DEPT", .columns = {{"id"}}});

  std::vector<std::string> sources = SourceTables(Render<Flink>(config, provider));

  ASSERT_EQ(sources.size(), 2u);
  PropertyMap emp = Options(sources[0]), dept = Options(sources[1]);
  // A configured key keeps what the generator put there.
  EXPECT_EQ(emp["hostname"], "10.0.0.5");
  // EMP configures hostname alone, so the special database name replaces the generated PDB1, and
  // the special key that nobody else sets is simply added.
  EXPECT_EQ(emp["database-name"], "ORCLCDB");
  EXPECT_EQ(emp["debezium.x"], "1");
  EXPECT_EQ(dept["hostname"], "special");
  // DEPT is the mirror case. Its rule configures database-name, so the special ORCLCDB is held
  // back and the generated PDB1 stands, not the configured MINE. Its hostname is not configured
  // and therefore becomes the special one.
  EXPECT_EQ(dept["database-name"], "PDB1");
}

// A PostgreSQL source as its kind's traits describe it.
void SetPostgreSQL(Config& config, FakeProvider& provider) {
  SetSource(config, DBSourceType::PgSQL);
  provider.kind = DBSourceType::PgSQL;
  // With this flag the source options get a schema-name, and the tests using this helper expect
  // target tables named schema__table.
  provider.combineSchemaName = true;
  provider.connectorName = "postgres-cdc";
  provider.specialProps = PropertyMap{{"decoding.plugin.name", "pgoutput"}};
}

// Two rules select a table called users, one in public and one in sales. Both end up in the
// database app, so the schema in the target name is what keeps them apart.
TEST(FlinkTest, SchemaSourcesNameTheSchema) {
  Config config;
  FakeProvider provider;
  SetPostgreSQL(config, provider);
  TableRule& plain = AddRule(config, "1");
  TableRule& configured = AddRule(config, "2");
  configured.FlinkSourceProps = {{"decoding.plugin.name", "decoderbufs"}};
  provider.AddTable(plain, {.catalog = "app", .schema = "public", .name = "users", .columns = {{"id"}}});
  provider.AddTable(configured, {.catalog = "app", .schema = "sales", .name = "users", .columns = {{"id"}}});

  DDLResult got = Render<Flink>(config, provider);

  // Seven statements are one CREATE DATABASE, shared by both rules, and three per table: source,
  // sink and insert. The first table has indexes 1 to 3, the second 4 to 6.
  ASSERT_EQ(got.all.size(), 7u);
  EXPECT_EQ(got.all[0], "CREATE DATABASE IF NOT EXISTS `default_catalog`.`app`");
  EXPECT_THAT(got.all[1], ::testing::StartsWith(
                              "CREATE TABLE IF NOT EXISTS `default_catalog`.`app`.`public__users_src` (\n"));
  EXPECT_EQ(Options(got.all[1]),
            (PropertyMap{{"connector", "postgres-cdc"}, {"database-name", "app"},
                         {"decoding.plugin.name", "pgoutput"}, {"hostname", "10.0.0.5"},
                         {"password", "it''s"}, {"port", "3306"}, {"schema-name", "public"},
                         {"table-name", "users"}, {"username", "reader"}}));
  EXPECT_EQ(Options(got.all[2])["table-name"], "public__users");
  EXPECT_EQ(Options(got.all[4])["decoding.plugin.name"], "decoderbufs");
  EXPECT_EQ(Options(got.all[4])["schema-name"], "sales");
  EXPECT_EQ(got.all[6],
            "INSERT INTO `default_catalog`.`app`.`sales__users_sink` SELECT * FROM "
            "`default_catalog`.`app`.`sales__users_src`");
}

// The merged table's name does not exist at the source, so the source options carry the rule's
// patterns instead, without the anchors ^ and $. The sink is still named after the merged table,
// with its schema in front whether or not combineSchemaName is set.
TEST(FlinkTest, MergedRuleReadsThePatterns) {
  struct Case {
    bool combineSchemaName;
    std::string database, schema, table;
    PropertyMap wantNames;
  } cases[] = {
      {false, "^shop_[0-9]+$", ".*", "^orders_[0-9]+$",
       {{"database-name", "shop_[0-9]+"}, {"table-name", "orders_[0-9]+"}}},
      {true, "shop", "^public$", "orders_.*",
       {{"database-name", "shop"}, {"schema-name", "public"}, {"table-name", "orders_.*"}}},
  };
  for (const Case& c : cases) {
    Config config;
    SetSource(config, DBSourceType::MySQL);
    FakeProvider provider;
    provider.kind = DBSourceType::MySQL;
    // The kind stays MySQL in both cases, so the flag alone decides whether schema-name is
    // written. Without it the schema pattern is not used in the options.
    provider.combineSchemaName = c.combineSchemaName;
    TableRule& rule = AddRule(config, "1", /*fromShardingSrc=*/true);
    rule.DatabasePattern = c.database;
    rule.SchemaPattern = c.schema;
    rule.TablePattern = c.table;
    provider.AddTable(rule, {.catalog = "shop_0_auto_shard",
                             .schema = "shop_0_auto_shard",
                             .name = "orders_auto_shard",
                             .columns = {{"id"}}});

    DDLResult got = Render<Flink>(config, provider);

    ASSERT_EQ(got.all.size(), 4u);
    PropertyMap options = Options(got.all[1]);
    for (const auto& [key, value] : c.wantNames) EXPECT_EQ(options[key], value) << key;
    EXPECT_EQ(options.contains("schema-name"), c.combineSchemaName);
    EXPECT_EQ(Options(got.all[2])["table-name"], "shop_0_auto_shard__orders_auto_shard");
  }
}

// Hive tables are read directly by the insert, with no source table in between, so a merged table
// needs one SELECT per shard, joined by UNION ALL. UNION ALL keeps equal rows of different shards,
// which a plain UNION would fold into one.
TEST(FlinkTest, HiveJobOfAMergedTableReadsEveryShard) {
  Config config;
  SetSource(config, DBSourceType::Hive);
  FakeProvider provider;
  provider.kind = DBSourceType::Hive;
  provider.connectorName = "";
  TableRule& rule = AddRule(config, "1", /*fromShardingSrc=*/true);
  TableColumns& merged = provider.AddTable(
      rule, {.catalog = "logs", .schema = "logs", .name = "app_auto_shard", .columns = {{"id"}}});
  // The shards are copies of the merged table under other names. ShardTables holds their
  // addresses, so both must live until Render has returned.
  Table first = *merged.Table, second = *merged.Table;
  first.TABLE_NAME = "app_1";
  second.TABLE_NAME = "app_2";
  merged.ShardTables = {&first, &second};
  merged.Shards = 2;

  DDLResult got = Render<Flink>(config, provider);

  ASSERT_EQ(got.all.size(), 3u);
  EXPECT_EQ(got.all[2],
            "INSERT INTO `default_catalog`.`logs`.`logs__app_auto_shard_sink` SELECT * FROM "
            "`logs`.`app_1` UNION ALL SELECT * FROM `logs`.`app_2`");
}

TEST(FlinkTest, APartitionedTableIsReadThroughItsLoggedPartitions) {
  Config config;
  FakeProvider provider;
  SetPostgreSQL(config, provider);
  TableRule& rule = AddRule(config, "1");
  TableRule& unloggedRule = AddRule(config, "2");
  // A deque leaves its elements in place when it grows at the end. The Partitions lists hold
  // pointers to them, which a growing vector would leave dangling.
  std::deque<Table> partitions;
  auto partition = [&](std::string schema, std::string name, bool unlogged = false) {
    Table& table = partitions.emplace_back();
    table.TABLE_CATALOG = "app";
    table.TABLE_SCHEMA = schema;
    table.TABLE_NAME = name;
    table.IS_UNLOGGED = unlogged;
    return &table;
  };
  // Partitions in two schemas, one unlogged, one whose name means something
  // in a pattern.
  provider.AddTable(rule, {.catalog = "app", .schema = "public", .name = "m", .columns = {{"id"}}})
      .Partitions = {partition("public", "m_2024"), partition("public", "m_2025", true),
                     partition("arch", "m.old")};
  // One partition: its name alone.
  provider.AddTable(rule, {.catalog = "app", .schema = "public", .name = "n", .columns = {{"id"}}})
      .Partitions = {partition("public", "n_1")};
  // Nothing to capture: no job.
  provider.AddTable(rule, {.catalog = "app", .schema = "public", .name = "u", .columns = {{"id"}}})
      .Partitions = {partition("public", "u_1", true)};
  // The rule's single table is unlogged. PostgreSQL writes no write-ahead log records for the rows
  // of such a table, so logical decoding has nothing to deliver and the job would stay empty.
  provider.AddTable(unloggedRule, {.catalog = "app",
                                   .schema = "public",
                                   .name = "scratch",
                                   .columns = {{"id"}},
                                   .unlogged = true});

  DDLResult got = Render<Flink>(config, provider);

  // One database statement and three each for m and n make seven. Table u, whose single partition
  // is unlogged, and scratch add nothing.
  ASSERT_EQ(got.all.size(), 7u);
  PropertyMap m = Options(got.all[1]);
  // Several partitions are written as one alternation. Since that makes the option a pattern, the
  // dot in m.old is escaped, and the unlogged m_2025 is missing from it. The schemas are combined
  // in the same way.
  EXPECT_EQ(m["table-name"], "(m_2024|m\\.old)");
  EXPECT_EQ(m["schema-name"], "(public|arch)");
  EXPECT_EQ(m["database-name"], "app");
  // The sink stays one table named after the partitioned table, whichever partitions the source
  // reads.
  EXPECT_EQ(Options(got.all[2])["table-name"], "public__m");
  PropertyMap n = Options(got.all[4]);
  // A single partition needs no alternation, so its name and schema are written without
  // parentheses.
  EXPECT_EQ(n["table-name"], "n_1");
  EXPECT_EQ(n["schema-name"], "public");
  EXPECT_EQ(got.all[6],
            "INSERT INTO `default_catalog`.`app`.`public__n_sink` SELECT * FROM "
            "`default_catalog`.`app`.`public__n_src`");
  // A rule whose every table is left out has no file.
  EXPECT_FALSE(got.perRule.contains("2"));
}

TEST(FlinkTest, HiveJobReadsTheHiveTable) {
  Config config;
  SetSource(config, DBSourceType::Hive);
  FakeProvider provider;
  provider.kind = DBSourceType::Hive;
  provider.connectorName = "";
  TableRule& rule = AddRule(config, "1");
  provider.AddTable(rule, {.catalog = "dw", .schema = "dw", .name = "facts",
                           .columns = {{"id", "int", "YES"}}});

  DDLResult got = Render<Flink>(config, provider);

  const std::string insert =
      "INSERT INTO `default_catalog`.`dw`.`facts_sink` SELECT * FROM `dw`.`facts`";
  // The run's list has the database, the sink table and the insert. The insert selects from
  // `dw`.`facts` itself, so the job does not depend on a source table.
  ASSERT_EQ(got.all.size(), 3u);
  EXPECT_EQ(got.all[0], "CREATE DATABASE IF NOT EXISTS `default_catalog`.`dw`");
  EXPECT_THAT(got.all[1], ::testing::StartsWith(
                              "CREATE TABLE IF NOT EXISTS `default_catalog`.`dw`.`facts_sink`"));
  EXPECT_EQ(got.all[2], insert);
  const auto& ruleList = got.perRule.at("1");
  // The rule's own list has one statement more: the source table at index 1, ahead of the sink
  // table and the insert that both lists share.
  ASSERT_EQ(ruleList.size(), 4u);
  EXPECT_EQ(ruleList[1],
            "CREATE TABLE IF NOT EXISTS `default_catalog`.`dw`.`facts_src` (\n"
            "  `id` INT NULL\n"
            ") with (\n"
            "  'connector' = '',\n"
            "  'database-name' = 'dw',\n"
            "  'hostname' = '10.0.0.5',\n"
            "  'password' = 'it''s',\n"
            "  'port' = '3306',\n"
            "  'table-name' = 'facts',\n"
            "  'username' = 'reader'\n"
            ")");
  EXPECT_EQ(ruleList[2], got.all[1]);
  EXPECT_EQ(ruleList[3], insert);
}

// Names and option texts follow different quoting rules. In a name a backtick is doubled, so t`1
// becomes `t``1_sink`. In an option key or value a single quote is doubled, while backticks,
// double quotes and backslashes stay as they are.
TEST(FlinkTest, QuotesOptionTextsAndNames) {
  Config config;
  SetSource(config, DBSourceType::MySQL);
  FakeProvider provider;
  provider.kind = DBSourceType::MySQL;
  TableRule& rule = AddRule(config, "1");
  rule.FlinkSinkProps = {{"sink.label'prefix", "a'b\"c\\"}};
  provider.AddTable(rule, {.catalog = "s`h", .name = "t`1", .columns = {{"i`d"}},
                           .primary = {{"PRIMARY", "i`d"}}});

  DDLResult got = Render<Flink>(config, provider);

  ASSERT_EQ(got.all.size(), 4u);
  EXPECT_EQ(got.all[0], "CREATE DATABASE IF NOT EXISTS `default_catalog`.`s``h`");
  EXPECT_EQ(got.all[2],
            "CREATE TABLE IF NOT EXISTS `default_catalog`.`s``h`.`t``1_sink` (\n"
            "  `i``d` INT NOT NULL,\n"
            "  PRIMARY KEY(`i``d`)\n"
            " NOT ENFORCED\n"
            ") with (\n"
            "  'connector' = 'corvane',\n"
            "  'database-name' = 's`h',\n"
            "  'sink.label''prefix' = 'a''b\"c\\',\n"
            "  'table-name' = 't`1'\n"
            ")");
  EXPECT_EQ(got.all[3],
            "INSERT INTO `default_catalog`.`s``h`.`t``1_sink` SELECT * FROM "
            "`default_catalog`.`s``h`.`t``1_src`");
}

// A failure while the provider works out its special entries must leave Render with its message
// unchanged, with nothing put in front of it.
TEST(FlinkTest, SpecialPropsErrorPropagates) {
  Config config;
  SetSource(config, DBSourceType::TiDB);
  FakeProvider provider;
  provider.kind = DBSourceType::TiDB;
  provider.specialPropsError = "Failed to get pd address: no rows";
  provider.AddTable(AddRule(config, "1"), {.name = "t", .columns = {{"id"}}});
  try {
    Render<Flink>(config, provider);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Failed to get pd address: no rows");
  }
}

// At most one ^ is taken from the front and one $ from the end, so ^^a$$ becomes ^a$ and the two
// characters ^$ leave nothing. An anchor at the wrong end, as in $a^, is kept.
TEST(FlinkTest, TrimRegex) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"^shop_[0-9]+$", "shop_[0-9]+"}, {"orders", "orders"}, {"^a", "a"},
      {"a$", "a"},   {"^^a$$", "^a$"}, {"$", ""},   {"^", ""},
      {"^$", ""},    {"", ""},         {"a^", "a^"}, {"$a^", "$a^"},
  };
  for (const Case& c : cases) EXPECT_EQ(Flink::trimRegex(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace cddl
