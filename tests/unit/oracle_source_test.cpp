// OracleSource: its type mapping, its start-up checks and Flink options
// against in-test connections, and the connect descriptor.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/columns.h"
#include "common/error.h"
#include "db/oci.h"
#include "scripted_connection.h"
#include "source/oracle.h"

namespace cddl {
namespace {

using ::testing::HasSubstr;
using testing::ScriptedConnection;
using testing::ScriptedResult;

TEST(OracleColumns, TypesInBothLines) {
  struct Case {
    std::string type;
    uint64_t precision, scale;
    bool decimalV3;
    std::string corvane, flink;
  };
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
    Config config;
    config.UseDecimalV3 = c.decimalV3;
    OracleSource source(config);
    Column column;
    column.COLUMN_NAME = "c";
    column.DATA_TYPE = c.type;
    column.NUMERIC_PRECISION = c.precision;
    column.NUMERIC_SCALE = c.scale;
    column.IS_NULLABLE = "YES";
    Table table;
    EXPECT_EQ(FormatCorvaneColumnDef(source, table, column), "  `c` " + c.corvane + " NULL  COMMENT \"\"")
        << c.type << " " << c.precision << "," << c.scale;
    EXPECT_EQ(FormatFlinkColumnDef(source, table, column), "  `c` " + c.flink + " NULL") << c.type;
  }
}

// The server of the first rule's service answers the start-up statements.
class TestSource : public OracleSource {
 public:
  using OracleSource::OracleSource;
  ScriptedResult schema{{"SCHEMA"}, {{"APP_USER"}}};
  ScriptedResult banner;
  ScriptedResult container;

 protected:
  std::unique_ptr<db::Connection> openConnection(const std::string&) override {
    auto connection = std::make_unique<ScriptedConnection>();
    connection->answers["select sys_context( 'userenv', 'current_schema' ) from dual"] = schema;
    connection->answers["select BANNER from v$version"] = banner;
    connection->answers["select NAME, CDB from v$database"] = container;
    return connection;
  }
};

Config OneRule() {
  Config config;
  config.DBUser = "app_user";
  TableRule& rule = config.TableRules.emplace_back();
  rule.Seq = "1";
  rule.DatabasePattern = "ORCLPDB1";
  return config;
}

TEST(OracleStart, VersionAndContainerChooseTheFlinkOptions) {
  const ScriptedResult kNotContainer{{"NAME", "CDB"}, {{"ORCL", "NO"}}};
  const ScriptedResult kContainer{{"NAME", "CDB"}, {{"ORCLCDB", "YES"}}};
  const ScriptedResult kNoCdbColumn{.error = "ORA-00904: \"CDB\": invalid identifier"};
  struct Case {
    const char* name;
    std::string banner;
    ScriptedResult container;
    PropertyMap extra;
  };
  for (const Case& c : std::vector<Case>{
           {"19c", "Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production",
            kNotContainer, {}},
           {"11g", "Oracle Database 11g Enterprise Edition Release 11.2.0.4.0 - 64bit Production",
            kNoCdbColumn, {{"debezium.decimal.handling.mode", "STRING"}}},
           {"11g at the very start does not count", " 11g Oracle", kNotContainer, {}},
           {"container", "Oracle Database 19c EE", kContainer,
            {{"debezium.database.pdb.name", "ORCLPDB1"}, {"database-name", "ORCLCDB"}}},
       }) {
    Config config = OneRule();
    TestSource source(config);
    source.banner = {{"BANNER"}, {{""}, {c.banner}, {"PL/SQL Release"}}};
    source.container = c.container;
    source.InitDB();
    PropertyMap want{{"debezium.database.tablename.case.insensitive", "false"},
                     {"debezium.log.mining.strategy", "online_catalog"}};
    want.insert(c.extra.begin(), c.extra.end());
    EXPECT_EQ(source.GetFlinkSpecialProps(config.TableRules[0]), want) << c.name;
  }
}

TEST(OracleStart, Failures) {
  {
    Config config = OneRule();
    TestSource source(config);
    source.schema = {{"SCHEMA"}, {{"OTHER"}}};
    EXPECT_THROW(
        try { source.InitDB(); } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "Username is different with the schema_name.");
          throw;
        },
        Error);
  }
  {
    Config config = OneRule();
    TestSource source(config);
    source.banner = {.error = "ORA-00942: table or view does not exist"};
    EXPECT_THROW(source.InitDB(), Error);
  }
  {
    Config config;
    TestSource source(config);
    try {
      source.InitDB();
      ADD_FAILURE() << "no error without a rule";
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), HasSubstr("no [table-rule.N] section"));
    }
  }
}

TEST(OracleDescriptor, PlainNamesOnly) {
  EXPECT_EQ(db::OracleDescriptor("db.example", 1521, "ORCLPDB1", 0),
            "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=db.example)(PORT=1521))"
            "(CONNECT_DATA=(SERVICE_NAME=ORCLPDB1)))");
  EXPECT_EQ(db::OracleDescriptor("h", 1, "s", 7),
            "(DESCRIPTION=(CONNECT_TIMEOUT=7)(ADDRESS=(PROTOCOL=TCP)(HOST=h)(PORT=1))"
            "(CONNECT_DATA=(SERVICE_NAME=s)))");
  for (const char* service : {"A)(HOST=x", "A=B", "A B", "A'B", "A\"B", ""})
    EXPECT_THROW(db::OracleDescriptor("h", 1, service, 0), Error) << service;
  for (const char* host : {"h)(PORT=2", "h h", ""})
    EXPECT_THROW(db::OracleDescriptor(host, 1, "s", 0), Error) << host;
}

}  // namespace
}  // namespace cddl
