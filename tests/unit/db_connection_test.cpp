// The database access layer: list expansion and placeholders, statement
// reports, and the MySQL client against a real MariaDB server when
// CDDL_MARIADB_PORT names one (scripts/test.sh starts it).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <sstream>

#include "common/error.h"
#include "db/connection.h"
#include "db/mysql.h"
#include "scripted_connection.h"

namespace cddl {
namespace {

using db::Param;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ScriptedConnection;
using testing::ScriptedResult;

std::vector<std::string> Texts(std::initializer_list<const char*> items) {
  return {items.begin(), items.end()};
}

TEST(ExpandListParams, RewritesListsAndFlattensValues) {
  struct Case {
    const char* name;
    std::string sql;
    std::vector<Param> args;
    std::string expected;
    std::vector<Param> flat;
  };
  const Case cases[] = {
      {"scalar text", "a = ?", {std::string("x")}, "a = ?", {std::string("x")}},
      {"scalar integer", "a = ?", {int64_t{-7}}, "a = ?", {int64_t{-7}}},
      {"list of two", "a IN ?", {Texts({"x", "y"})}, "a IN (?, ?)",
       {std::string("x"), std::string("y")}},
      {"list of one", "a IN ?", {Texts({"x"})}, "a IN (?)", {std::string("x")}},
      {"empty list matches nothing", "a IN ?", {std::vector<std::string>{}},
       "a IN (NULL)", {}},
      {"mixed, order kept", "a=? AND b IN ? AND c=?",
       {int64_t{1}, Texts({"p", "q"}), std::string("z")},
       "a=? AND b IN (?, ?) AND c=?",
       {int64_t{1}, std::string("p"), std::string("q"), std::string("z")}},
      {"marks inside quotes stay", "x='?' AND `c?`=? AND \"?\"<>?",
       {std::string("v"), Texts({"w"})}, "x='?' AND `c?`=? AND \"?\"<>(?)",
       {std::string("v"), std::string("w")}},
      {"no placeholders", "SHOW DATABASES", {}, "SHOW DATABASES", {}},
  };
  for (const Case& c : cases) {
    std::vector<Param> flat;
    EXPECT_EQ(db::ExpandListParams(c.sql, c.args, flat), c.expected) << c.name;
    EXPECT_EQ(flat, c.flat) << c.name;
  }
}

TEST(ExpandListParams, MorePlaceholdersThanValuesFails) {
  std::vector<Param> flat;
  std::vector<Param> args{std::string("x")};
  EXPECT_THROW(db::ExpandListParams("a=? AND b=?", args, flat), Error);
}

TEST(ReplacePlaceholders, CountsOnlyMarksOutsideQuotes) {
  std::string out = db::ReplacePlaceholders(
      "? '?' `?` \"?\" ? 'it''s ?' ?", [](size_t index, std::string& text) {
        text += "#" + std::to_string(index);
      });
  EXPECT_EQ(out, "#0 '?' `?` \"?\" #1 'it''s ?' #2");
}

TEST(Select, AssemblesOnlyTheGivenParts) {
  struct Case {
    db::Select select;
    std::string expected;
  };
  db::Select full;
  full.relation = "information_schema.tables";
  full.condition = "TABLE_TYPE=?";
  full.order = "TABLE_SCHEMA asc, TABLE_NAME asc";
  db::Select bare;
  bare.relation = "information_schema.key_column_usage";
  db::Select ordered;
  ordered.relation = "t";
  ordered.selection = "a, b";
  ordered.order = "a";
  const Case cases[] = {
      {full,
       "SELECT * FROM information_schema.tables WHERE TABLE_TYPE=? ORDER BY "
       "TABLE_SCHEMA asc, TABLE_NAME asc"},
      {bare, "SELECT * FROM information_schema.key_column_usage"},
      {ordered, "SELECT a, b FROM t ORDER BY a"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.select.Sql(), c.expected);
}

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override { db::Connection::SetReportStream(&report_); }
  void TearDown() override { db::Connection::SetReportStream(nullptr); }
  std::ostringstream report_;
};

TEST_F(ReportTest, ClientGetsExpandedStatementAndFlatValues) {
  ScriptedConnection connection;
  connection.answers["SELECT * FROM t WHERE a IN (?, ?) AND b=?"] =
      ScriptedResult{{"a"}, {{"1"}, {"2"}}};
  std::vector<Param> args{Texts({"x", "y"}), int64_t{3}};
  int rows = 0;
  connection.Query("SELECT * FROM t WHERE a IN ? AND b=?", args,
                   [&](const db::Rows&) { ++rows; });
  EXPECT_EQ(rows, 2);
  ASSERT_EQ(connection.calls.size(), 1u);
  EXPECT_EQ(connection.calls[0].args,
            (std::vector<Param>{std::string("x"), std::string("y"), int64_t{3}}));
  EXPECT_EQ(report_.str(), "");  // neither failed nor slow
}

TEST_F(ReportTest, FailedStatementIsReportedWithItsValuesAndRethrown) {
  ScriptedConnection connection;
  connection.answers["SELECT * FROM t WHERE a=? AND b=?"] =
      ScriptedResult{.error = "Table 'x.t' doesn't exist"};
  std::vector<Param> args{std::string("it's"), int64_t{42}};
  try {
    connection.Query("SELECT * FROM t WHERE a=? AND b=?", args,
                     [](const db::Rows&) {});
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Table 'x.t' doesn't exist");
  }
  EXPECT_THAT(report_.str(), HasSubstr("[error] Table 'x.t' doesn't exist\n"));
  EXPECT_THAT(report_.str(),
              HasSubstr("[rows:0] SELECT * FROM t WHERE a='it''s' AND b=42\n"));
}

TEST_F(ReportTest, FailureMidResultIsReportedWithRowsSoFar) {
  ScriptedConnection connection;
  connection.answers["SELECT 1"] =
      ScriptedResult{{"a"}, {{"1"}, {"2"}, {"3"}}, std::nullopt, 2};
  int rows = 0;
  EXPECT_THROW(connection.Query("SELECT 1", {}, [&](const db::Rows&) { ++rows; }),
               Error);
  EXPECT_EQ(rows, 2);
  EXPECT_THAT(report_.str(), HasSubstr("[rows:2] SELECT 1"));
}

TEST_F(ReportTest, ConnectFailureWording) {
  db::Connection::ReportConnectFailure("Access denied for user 'u'@'h'");
  EXPECT_EQ(report_.str(),
            "failed to initialize database, got error Access denied for user 'u'@'h'\n");
}

// --- The MySQL client against a real server -----------------------------------

class MySQLServerTest : public ReportTest {
 protected:
  void SetUp() override {
    const char* port = std::getenv("CDDL_MARIADB_PORT");
    if (port == nullptr || *port == '\0')
      GTEST_SKIP() << "CDDL_MARIADB_PORT is not set: no MariaDB server to test against";
    port_ = std::atoi(port);
    ReportTest::SetUp();
  }
  db::MySQLConnection Root() {
    return db::MySQLConnection::Open("127.0.0.1", port_, "root", "",
                                     "information_schema", 30);
  }
  // All rows of a statement, NULL as nullopt.
  static std::vector<std::vector<testing::Cell>> All(
      db::Connection& connection, std::string_view sql,
      std::vector<Param> args = {}, std::vector<std::string>* columns = nullptr) {
    std::vector<std::vector<testing::Cell>> out;
    connection.Query(sql, args, [&](const db::Rows& rows) {
      if (columns) *columns = rows.Columns();
      auto& row = out.emplace_back();
      for (size_t i = 0; i < rows.Columns().size(); ++i) {
        auto value = rows.Get(i);
        row.push_back(value ? testing::Cell(std::string(*value)) : std::nullopt);
      }
    });
    return out;
  }
  int port_ = 0;
};

TEST_F(MySQLServerTest, BoundValuesArriveAsTheyWere) {
  db::MySQLConnection connection = Root();
  const std::string texts[] = {
      "plain", "it's", "back\\slash", "quote\"d", std::string("nul\0byte", 8),
      "line\nfeed\r\n", "ünï中", "?", "", "'; DROP TABLE x; --",
  };
  for (const std::string& text : texts) {
    auto rows = All(connection, "SELECT ? AS v, '?' AS mark", {text});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], text);
    EXPECT_EQ(rows[0][1], "?");
  }
  for (int64_t number : {int64_t{0}, int64_t{-5}, std::numeric_limits<int64_t>::min(),
                         std::numeric_limits<int64_t>::max()}) {
    auto rows = All(connection, "SELECT ? AS v", {number});
    EXPECT_EQ(rows[0][0], std::to_string(number));
  }
}

TEST_F(MySQLServerTest, NullEmptyAndLabelCase) {
  db::MySQLConnection connection = Root();
  std::vector<std::string> columns;
  auto rows = All(connection, "SELECT NULL AS Nothing, '' AS empty_Text, 1 AS MiXed",
                  {}, &columns);
  EXPECT_EQ(columns, Texts({"Nothing", "empty_Text", "MiXed"}));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], std::nullopt);
  EXPECT_EQ(rows[0][1], std::optional<std::string>(""));
}

TEST_F(MySQLServerTest, ListValuesExpandAgainstTheServer) {
  db::MySQLConnection connection = Root();
  const char* sql =
      "SELECT SCHEMA_NAME FROM information_schema.schemata WHERE SCHEMA_NAME IN ? "
      "ORDER BY SCHEMA_NAME";
  auto rows = All(connection, sql, {Texts({"mysql", "information_schema", "nope"})});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "information_schema");
  EXPECT_EQ(rows[1][0], "mysql");
  EXPECT_TRUE(All(connection, sql, {std::vector<std::string>{}}).empty());
}

TEST_F(MySQLServerTest, ServerErrorsCarryTheServerText) {
  db::MySQLConnection connection = Root();
  try {
    All(connection, "SELECT * FROM mysql.no_such_table_here");
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr("Table 'mysql.no_such_table_here' doesn't exist"));
  }
  EXPECT_THAT(report_.str(), HasSubstr("SELECT * FROM mysql.no_such_table_here"));
  // The session stays usable after a failed statement.
  EXPECT_EQ(All(connection, "SELECT 1 AS one")[0][0], "1");
}

TEST_F(MySQLServerTest, ErrorInTheMiddleOfAStreamedResult) {
  db::MySQLConnection connection = Root();
  All(connection, "CREATE DATABASE IF NOT EXISTS cddl_unit");
  All(connection, "DROP FUNCTION IF EXISTS cddl_unit.boom");
  All(connection,
      "CREATE FUNCTION cddl_unit.boom(n INT) RETURNS INT DETERMINISTIC BEGIN "
      "IF n = 3 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'boom at three'; "
      "END IF; RETURN n; END");
  int rows = 0;
  try {
    connection.Query("SELECT cddl_unit.boom(seq) AS n FROM cddl_unit.seq_1_to_10", {},
                     [&](const db::Rows&) { ++rows; });
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "boom at three");
  }
  EXPECT_EQ(rows, 2);
  All(connection, "DROP DATABASE cddl_unit");
}

TEST_F(MySQLServerTest, DetectsMariaDB) {
  db::MySQLConnection connection = Root();
  EXPECT_TRUE(connection.IsMariaDB()) << connection.ServerVersion();
}

TEST_F(MySQLServerTest, ConnectFailuresUseTheClientTextWithoutThePassword) {
  const std::string password = "Secret-Pw-9d2e";
  try {
    db::MySQLConnection::Open("127.0.0.1", port_, "root", password,
                              "information_schema", 10);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr("Access denied for user 'root'"));
    EXPECT_THAT(error.what(), Not(HasSubstr(password)));
  }
  EXPECT_THAT(report_.str(),
              HasSubstr("failed to initialize database, got error Access denied"));
  EXPECT_THAT(report_.str(), Not(HasSubstr(password)));

  // Port 1 is privileged and unused here: nothing listens on it.
  try {
    db::MySQLConnection::Open("127.0.0.1", 1, "root", "", "information_schema", 10);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr("Can't connect to server on '127.0.0.1'"));
  }
}

}  // namespace
}  // namespace cddl
