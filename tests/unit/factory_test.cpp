/*
 * Checks how a source is chosen by database kind. Create gets a one-rule configuration for each
 * kind in a table, and the constants that TraitsOf returns for that kind are compared with the
 * table's row. The kind None must give a null pointer instead. The rule is there so that the test
 * can see whether Create altered the configuration it was given.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/error.h"
#include "conf/config.h"
#include "map/kind.h"
#include "source/base.h"

namespace cddl {
namespace {

using ::testing::HasSubstr;

Config WithRule(DBSourceType type) {
  Config config;
  config.DBType = type;
  TableRule& rule = config.TableRules.emplace_back();
  rule.Seq = "1";
  rule.SchemaPattern = "^dbo$";
  return config;
}

TEST(Create, EveryKindAnswersItsConstants) {
  struct Case {
    DBSourceType type;
    int converters;
    bool combineSchemaName;
    std::string connector;
  };
  for (const Case& c : std::vector<Case>{
           {DBSourceType::MySQL, 7, false, "mysql-cdc"},
           {DBSourceType::TiDB, 7, false, "tidb-cdc"},
           {DBSourceType::PgSQL, 3, true, "postgres-cdc"},
           {DBSourceType::SQLServer, 3, true, "sqlserver-cdc"},
           {DBSourceType::Oracle, 3, true, "oracle-cdc"},
           {DBSourceType::ClickHouse, 2, false, "jdbc"},
           {DBSourceType::Hive, 7, false, ""},
       }) {
    Config config = WithRule(c.type);
    std::unique_ptr<IDBSource> source = Create(config);
    // An assertion, not an expectation: a null source ends the test here, and the kinds after it
    // in the table are not tried.
    ASSERT_NE(source, nullptr) << ToString(c.type);
    const SourceTraits& traits = TraitsOf(c.type);
    EXPECT_NE(traits.map, nullptr) << ToString(c.type);
    EXPECT_EQ(traits.converters, c.converters) << ToString(c.type);
    EXPECT_EQ(traits.combineSchemaName, c.combineSchemaName) << ToString(c.type);
    EXPECT_EQ(traits.flinkConnector, c.connector) << ToString(c.type);
    // The configuration is the source's to read, not to change.
    EXPECT_EQ(config.TableRules[0].SchemaPattern, "^dbo$") << ToString(c.type);
  }
}

TEST(Create, NoSourceForNoKind) {
  Config config = WithRule(DBSourceType::None);
  EXPECT_EQ(Create(config), nullptr);
}

}  // namespace
}  // namespace cddl
