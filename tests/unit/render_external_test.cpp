// The external table statements, compared byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/corvane.h"
#include "render/corvane_external.h"
#include "fake_provider.h"

namespace cddl {
namespace {

using testing::AddRule;
using testing::At;
using testing::FakeHiveProvider;
using testing::FakeProvider;
using ::testing::ElementsAre;

// Renders external tables, which leave the data in MySQL, TiDB or Hive and carry the connection
// details in their properties. The tests fill a Config with a source account through this helper,
// register tables with a fake provider and compare the statements from Render. MySQL and TiDB
// tables hold host, port, user and password themselves, while Hive tables name a shared resource
// that has to be created before them. The password contains a double quote so that escaping shows
// up in every expected statement that carries it.
void SetSource(Config& config, DBSourceType type) {
  config.DBType = type;
  config.DBHost = "10.0.0.5";
  config.DBPort = 3306;
  config.DBUser = "reader";
  config.DBPassword = "pa\"ss";
}

// The unique key column code comes first, then id and note in source order. Host comes from the
// config and not from the rule's "configured.example", while charset, which the generator does not
// compute, is kept from the rule. Properties are listed in key order.
const char kMySQLOrders[] =
    "CREATE EXTERNAL TABLE `mysql_external_shop`.`orders` (\n"
    "  `code` varchar NOT NULL  COMMENT \"\",\n"
    "  `id` int NOT NULL  COMMENT \"\",\n"
    "  `note` varchar NULL  COMMENT \"\"\n"
    ") ENGINE=mysql\n"
    "COMMENT \"the \\\"orders\\\"\"\n"
    "PROPERTIES (\n"
    "  \"charset\" = \"utf8\",\n"
    "  \"database\" = \"shop\",\n"
    "  \"host\" = \"10.0.0.5\",\n"
    "  \"password\" = \"pa\\\"ss\",\n"
    "  \"port\" = \"3306\",\n"
    "  \"table\" = \"orders\",\n"
    "  \"user\" = \"reader\"\n"
    ")";

// The config and provider are gone when this returns, so the result must not refer to their text.
// An empty placeholder leaves the real password in the statement.
DDLResult MySQLFamilyRun(DBSourceType type, std::string placeholder = "") {
  Config config;
  SetSource(config, type);
  config.SecretPlaceholder = std::move(placeholder);
  TableRule& rule = AddRule(config, "1");
  rule.ExternalProperties = {{"host", "configured.example"}, {"charset", "utf8"}};
  FakeProvider provider;
  provider.kind = type;
  provider.AddTable(rule, {.name = "orders",
                           .columns = {{"id"}, {"note", "varchar", "YES"}, {"code", "varchar"}},
                           .unique = {{"uk_code", "code"}},
                           .comment = "the \"orders\""});
  return Render<CorvaneExternal>(config, provider);
}

TEST(CorvaneExternalTest, MySQLAndTiDBTablesCarryTheSourceAccount) {
  // TiDB gives exactly the MySQL text, down to the mysql_external_ prefix and ENGINE=mysql.
  for (DBSourceType type : {DBSourceType::MySQL, DBSourceType::TiDB}) {
    DDLResult got = MySQLFamilyRun(type);

    EXPECT_THAT(got.all, ElementsAre("CREATE DATABASE IF NOT EXISTS `mysql_external_shop`",
                                     kMySQLOrders))
        << ToString(type);
    EXPECT_EQ(got.perRule.at("1"), got.all);
  }
}

TEST(CorvaneExternalTest, SecretPlaceholderStandsForThePassword) {
  DDLResult got = MySQLFamilyRun(DBSourceType::MySQL, "SRC_PW");
  std::string expected = kMySQLOrders;
  // The six characters replaced are the password in its escaped form, with the backslash counted.
  // Nothing else in the statement may change.
  expected.replace(expected.find("pa\\\"ss"), 6, "${SRC_PW}");
  EXPECT_THAT(got.all, ElementsAre("CREATE DATABASE IF NOT EXISTS `mysql_external_shop`", expected));
}

// The resource is shared by all rules, so it is the first entry of the overall list and is left
// out of the per-rule lists. The database is written once overall, but repeated for each rule that
// uses it.
TEST(CorvaneExternalTest, HiveResourceLeadsTheAllListOnly) {
  Config config;
  SetSource(config, DBSourceType::Hive);
  config.DBHost = "hive\"gw";
  FakeHiveProvider provider;
  provider.metaStoreUri = "thrift://metastore.internal:9083";
  TableRule& first = AddRule(config, "1");
  TableRule& second = AddRule(config, "2");
  // Set after the second rule was added, so the reference AddRule returned for the first must
  // still be valid. The generated resource name replaces "mine", and extra passes through.
  first.ExternalProperties = {{"resource", "mine"}, {"extra", "x"}};
  provider.AddTable(first, {.catalog = "dw", .name = "facts", .columns = {{"id", "int", "YES"}}});
  provider.AddTable(second, {.catalog = "dw", .name = "dims", .columns = {{"id", "int", "YES"}}});

  DDLResult got = Render<CorvaneExternal>(config, provider);

  // The address is put together from two sources: the host is the configured DBHost, and only the
  // port 9083 comes from the provider's metastore address. Type stands before the address here, so
  // this list is not in key order as the table properties are.
  const std::string resource =
      "CREATE EXTERNAL RESOURCE \"hive_external_resource\"\n"
      "PROPERTIES (\n"
      "  \"type\" = \"hive\",\n"
      "  \"hive.metastore.uris\" = \"thrift://hive\\\"gw:9083\"\n"
      ")";
  const std::string facts =
      "CREATE EXTERNAL TABLE `hive_external_dw`.`facts` (\n"
      "  `id` int NULL  COMMENT \"\"\n"
      ") ENGINE=hive\n"
      "COMMENT \"\"\n"
      "PROPERTIES (\n"
      "  \"database\" = \"dw\",\n"
      "  \"extra\" = \"x\",\n"
      "  \"resource\" = \"hive_external_resource\",\n"
      "  \"table\" = \"facts\"\n"
      ")";
  const std::string database = "CREATE DATABASE IF NOT EXISTS `hive_external_dw`";
  ASSERT_EQ(got.all.size(), 4u);
  EXPECT_EQ(got.all[0], resource);
  EXPECT_EQ(got.all[1], database);
  EXPECT_EQ(got.all[2], facts);
  EXPECT_THAT(got.all[3], ::testing::StartsWith("CREATE EXTERNAL TABLE `hive_external_dw`.`dims`"));
  EXPECT_THAT(got.perRule.at("1"), ElementsAre(database, facts));
  // The second rule's list starts with the database again, although the overall list does not
  // repeat it.
  EXPECT_THAT(got.perRule.at("2"), ElementsAre(database, got.all[3]));
}

// With several addresses the last one gives the port. Text without a colon is taken whole as the
// port, and an empty address leaves nothing after the colon.
TEST(CorvaneExternalTest, HivePortIsTheTextAfterTheLastColon) {
  struct Case {
    std::string address, wantUris;
  } cases[] = {
      {"thrift://a:1,thrift://b:9083", "thrift://gw:9083"},
      {"9083", "thrift://gw:9083"},
      {"", "thrift://gw:"},
  };
  for (const Case& c : cases) {
    Config config;
    SetSource(config, DBSourceType::Hive);
    config.DBHost = "gw";
    FakeHiveProvider provider;
    provider.metaStoreUri = c.address;
    provider.AddTable(AddRule(config, "1"), {.name = "t", .columns = {{"id"}}});

    DDLResult got = Render<CorvaneExternal>(config, provider);

    ASSERT_FALSE(got.all.empty());
    EXPECT_THAT(got.all[0], ::testing::HasSubstr("\"hive.metastore.uris\" = \"" +
                                                 c.wantUris + "\"\n)"))
        << c.address;
  }
}

TEST(CorvaneExternalTest, HiveWithoutMetastoreAddressFails) {
  Config config;
  SetSource(config, DBSourceType::Hive);
  FakeHiveProvider failing;
  failing.metaStoreError = "Error while executing query: no access";
  failing.AddTable(AddRule(config, "1"), {.name = "t", .columns = {{"id"}}});
  // EXPECT_THROW checks only the type. The inner try compares the message and throws the error
  // again; without that throw the outer check would see no exception and fail.
  EXPECT_THROW(
      {
        try {
          Render<CorvaneExternal>(config, failing);
        } catch (const Error& error) {
          EXPECT_STREQ(error.what(), "Error while executing query: no access");
          throw;
        }
      },
      Error);

  // A provider that cannot say where its metastore is.
  FakeProvider plain;
  plain.kind = DBSourceType::Hive;
  // The rule is already in the config and is reused; only the provider is new, and it needs a
  // table of its own.
  plain.AddTable(config.TableRules.front(), {.name = "t", .columns = {{"id"}}});
  EXPECT_THROW(Render<CorvaneExternal>(config, plain), Error);
}

// A merged table is no table of the source: each shard gets an external
// table of its own and a view under the merged name reads them all.
TEST(CorvaneExternalTest, AMergedTableIsReadShardByShardThroughAView) {
  Config config;
  SetSource(config, DBSourceType::MySQL);
  FakeProvider provider;
  provider.kind = DBSourceType::MySQL;
  TableRule& rule = AddRule(config, "1", /*fromShardingSrc=*/true);
  TableColumns& merged = provider.AddTable(rule, {.catalog = "shop_0_auto_shard",
                                                  .schema = "shop_0_auto_shard",
                                                  .name = "orders",
                                                  .columns = {{"id"}}});
  // Both copies are taken from the merged table and not from each other, so the comment set on the
  // first does not reach the second.
  Table first = *merged.Table, second = *merged.Table;
  first.TABLE_CATALOG = first.TABLE_SCHEMA = "shop_0";
  first.TABLE_COMMENT = "first";
  second.TABLE_CATALOG = second.TABLE_SCHEMA = "shop_1";
  // The merged table keeps pointers to these locals, so they have to live until Render has
  // returned.
  merged.ShardTables = {&first, &second};
  merged.Shards = 2;

  DDLResult got = Render<CorvaneExternal>(config, provider);

  // The placeholders are filled in the order name, comment, database, which differs from the order
  // of the parameters.
  auto shard = [](std::string_view name, std::string_view database, std::string_view comment) {
    return fmt::format(
        "CREATE EXTERNAL TABLE `mysql_external_shop_0_auto_shard`.`{}` (\n"
        "  `id` int NOT NULL  COMMENT \"\"\n"
        ") ENGINE=mysql\n"
        "COMMENT \"{}\"\n"
        "PROPERTIES (\n"
        "  \"database\" = \"{}\",\n"
        "  \"host\" = \"10.0.0.5\",\n"
        "  \"password\" = \"pa\\\"ss\",\n"
        "  \"port\" = \"3306\",\n"
        "  \"table\" = \"orders\",\n"
        "  \"user\" = \"reader\"\n"
        ")",
        name, comment, database);
  };
  // All shard tables share one target database, so the shard's database goes into the table name,
  // as in shop_0__orders, while the properties still point at table orders in shop_0. The view
  // comes last because it reads the tables before it, and it takes the merged database name as its
  // prefix.
  EXPECT_THAT(got.all,
              ElementsAre("CREATE DATABASE IF NOT EXISTS `mysql_external_shop_0_auto_shard`",
                          shard("shop_0__orders", "shop_0", "first"),
                          shard("shop_1__orders", "shop_1", ""),
                          "CREATE VIEW `mysql_external_shop_0_auto_shard`."
                          "`shop_0_auto_shard__orders` AS\n"
                          "SELECT * FROM `mysql_external_shop_0_auto_shard`.`shop_0__orders`\n"
                          "UNION ALL\n"
                          "SELECT * FROM `mysql_external_shop_0_auto_shard`.`shop_1__orders`"));
}

// Only the unique keys are looked at; without a qualifying one the table
// keeps the order the target generator left (primary key first).
TEST(CorvaneExternalTest, ColumnOrderFollowsTheGeneratorsBefore) {
  Config config;
  SetSource(config, DBSourceType::MySQL);
  FakeProvider provider;
  TableRule& rule = AddRule(config, "1");
  provider.AddTable(rule, {.name = "a",
                           .columns = {{"x"}, {"id"}, {"code"}},
                           .primary = {{"PRIMARY", "id"}},
                           .unique = {{"uk", "code"}}});
  provider.AddTable(rule, {.name = "b",
                           .columns = {{"x"}, {"id"}, {"code", "int", "YES"}},
                           .primary = {{"PRIMARY", "id"}},
                           .unique = {{"uk", "code"}}});
  DDLResult got = Render<CorvaneExternal>(config, provider);
  ASSERT_EQ(got.all.size(), 3u);
  // Two steps lead here: the primary key first gives id, x, code, then the unique key moves code
  // to the front, giving code, id, x. Moving it within the source order would put x second.
  EXPECT_THAT(got.all[1], ::testing::HasSubstr("(\n  `code` int NOT NULL  COMMENT \"\",\n"
                                               "  `id` int NOT NULL  COMMENT \"\",\n"));
  // A nullable unique key is none: the target table's order stands.
  EXPECT_THAT(got.all[2], ::testing::HasSubstr("(\n  `id` int NOT NULL  COMMENT \"\",\n"
                                               "  `x` int NOT NULL  COMMENT \"\",\n"
                                               "  `code` int NULL  COMMENT \"\"\n)"));
  // The selection itself stays in source order.
  EXPECT_EQ(provider.GetRuledTablesMap()[0].Tables[0].Columns[0]->COLUMN_NAME, "x");
}

}  // namespace
}  // namespace cddl
