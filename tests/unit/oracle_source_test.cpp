// OracleSource: its start-up checks and Flink options against in-test
// connections, and the connect descriptor.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.h"
#include "error_of.h"
#include "db/oci.h"
#include "scripted_connection.h"
#include "source/oracle.h"

namespace cddl {
namespace {

using ::testing::HasSubstr;
using testing::ScriptedConnection;
using testing::ScriptedResult;

// The server of the first rule's service answers the start-up statements.
class TestSource : public OracleSource {
 public:
  using OracleSource::OracleSource;
  // Upper case here and lower case in OneRule: the version cases get past the start-up check with
  // this pair.
  ScriptedResult schema{{"SCHEMA"}, {{"APP_USER"}}};
  ScriptedResult banner;
  ScriptedResult container;

 protected:
  // Ignores its argument and scripts a new connection from the fields as they stand now, so a test
  // sets schema, banner and container before it calls InitDB. The answers are keyed by the full
  // statement, spaces included.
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
  // InitDB has to succeed despite this failed query; the 11g case then expects no container
  // options.
  const ScriptedResult kNoCdbColumn{.error = "ORA-00904: \"CDB\": invalid identifier"};
  struct Case {
    const char* name;
    std::string banner;
    ScriptedResult container;
    PropertyMap extra;
  };
  // In the 11g case " 11g" begins at index 15, after "Oracle Database", and adds the decimal
  // option; in the third case it begins at index 0 and adds nothing.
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
    // The version row stands between an empty row and a PL/SQL one, so neither the first row nor
    // the last may decide alone.
    source.banner = {{"BANNER"}, {{""}, {c.banner}, {"PL/SQL Release"}}};
    source.container = c.container;
    source.InitDB();
    PropertyMap want{{"debezium.database.tablename.case.insensitive", "false"},
                     {"debezium.log.mining.strategy", "online_catalog"}};
    // The whole map is compared, so an option too many fails just like a missing one.
    want.insert(c.extra.begin(), c.extra.end());
    EXPECT_EQ(source.GetFlinkSpecialProps(config.TableRules[0]), want) << c.name;
  }
}

TEST(OracleStart, Failures) {
  {
    Config config = OneRule();
    TestSource source(config);
    source.schema = {{"SCHEMA"}, {{"OTHER"}}};
    // EXPECT_THROW sees only the type, so the inner handler checks the text and rethrows; without
    // the rethrow the macro would report that nothing was thrown.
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
    // Unlike the failed container query above, a failed banner query ends the start-up.
    source.banner = {.error = "ORA-00942: table or view does not exist"};
    // The server's own message, as it stands.
    EXPECT_EQ(ErrorOf([&] { source.InitDB(); }), "ORA-00942: table or view does not exist");
  }
  {
    Config config;
    TestSource source(config);
    try {
      source.InitDB();
      // Without this line the test would pass when InitDB returns normally.
      ADD_FAILURE() << "no error without a rule";
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), HasSubstr("no [table-rule.N] section"));
    }
  }
}

TEST(OracleDescriptor, PlainNamesOnly) {
  // A timeout of 0 leaves CONNECT_TIMEOUT out; the 7 below puts it before ADDRESS.
  EXPECT_EQ(db::OracleDescriptor("db.example", 1521, "ORCLPDB1", 0),
            "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=db.example)(PORT=1521))"
            "(CONNECT_DATA=(SERVICE_NAME=ORCLPDB1)))");
  EXPECT_EQ(db::OracleDescriptor("h", 1, "s", 7),
            "(DESCRIPTION=(CONNECT_TIMEOUT=7)(ADDRESS=(PROTOCOL=TCP)(HOST=h)(PORT=1))"
            "(CONNECT_DATA=(SERVICE_NAME=s)))");
  // Parentheses and equals signs are the descriptor's own syntax: inserted as it stands, the first
  // value would read (SERVICE_NAME=A)(HOST=x) and add an element.
  for (std::string service : {"A)(HOST=x", "A=B", "A B", "A'B", "A\"B", ""})
    EXPECT_EQ(ErrorOf([&] { db::OracleDescriptor("h", 1, service, 0); }),
              "oracle service \"" + service + "\" is not a plain service name");
  for (std::string host : {"h)(PORT=2", "h h", ""})
    EXPECT_EQ(ErrorOf([&] { db::OracleDescriptor(host, 1, "s", 0); }),
              "oracle host \"" + host + "\" is not a plain host name");
}

}  // namespace
}  // namespace cddl
