// The MySQL client against a real MariaDB server.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>

#include "common/error.h"
#include "db/connection.h"
#include "db/mysql.h"
#include "loopback_peer.h"
#include "scripted_connection.h"

namespace cddl {
namespace {

using db::Param;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the MySQL client against a live MariaDB server, and against a closed port and a mute peer
// where no server is needed. The server tests open their own root connection, send statements
// through it and gather each row as optional strings, so that NULL and empty text stay apart. They
// cover the round trip of bound values, errors before and during a result, connect failures and
// interruption. The client's error report goes to a stream shared by the connections, which the
// fixture redirects for one test at a time, so tests can check what was reported and what was only
// thrown.
std::vector<std::string> Texts(std::initializer_list<const char*> items) {
  return {items.begin(), items.end()};
}


// The report stream is set for the Connection class as a whole, not for one object. It has to be
// reset in TearDown, before report_ is destroyed, or later connections would write to a dead
// stream.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override { db::Connection::SetReportStream(&report_); }
  void TearDown() override { db::Connection::SetReportStream(nullptr); }
  std::ostringstream report_;
};

// Skips its tests when CDDL_MARIADB_PORT is unset or empty. The skip returns from SetUp before the
// report stream is set; GoogleTest then leaves out the test body but still calls TearDown, which
// only resets the stream.
class MySQLServerTest : public ReportTest {
 protected:
  void SetUp() override {
    const char* port = std::getenv("CDDL_MARIADB_PORT");
    if (port == nullptr || *port == '\0')
      GTEST_SKIP() << "CDDL_MARIADB_PORT is not set: no MariaDB server to test against";
    // Text that is not a number gives port 0, so a bad setting shows up as a connect failure and
    // not as a skip.
    port_ = std::atoi(port);
    ReportTest::SetUp();
  }
  // Each call opens a new connection owned by the caller. It relies on a root account with an
  // empty password.
  std::unique_ptr<db::MySQLConnection> Root() {
    return db::MySQLConnection::Open({.host = "127.0.0.1",
                                      .port = port_,
                                      .user = "root",
                                      .password = "",
                                      .database = "information_schema",
                                      .timeoutSeconds = 30});
  }
  // All rows of a statement, NULL as nullopt.
  static std::vector<std::vector<testing::Cell>> All(
      db::Connection& connection, std::string_view sql,
      std::vector<Param> args = {}, std::vector<std::string>* columns = nullptr) {
    std::vector<std::vector<testing::Cell>> out;
    connection.Query(sql, args, [&](const db::Rows& rows) {
      // Taken inside the row callback, so a result without rows leaves `columns` as the caller
      // passed it.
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
  auto owner = Root();
  db::MySQLConnection& connection = *owner;
  // The text with a NUL needs its length of 8 given (3 + 1 + 4), since a plain literal would end
  // after "nul". The lone question mark and the quote with a statement behind it must arrive as
  // data and not change the SQL.
  const std::string texts[] = {
      "plain", "it's", "back\\slash", "quote\"d", std::string("nul\0byte", 8),
      "line\nfeed\r\n", "ünï中", "?", "", "'; DROP TABLE x; --",
  };
  for (const std::string& text : texts) {
    // The second column holds a question mark inside a literal. It must not be counted as a
    // placeholder, or the one argument would not suffice.
    auto rows = All(connection, "SELECT ? AS v, '?' AS mark", {text});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], text);
    EXPECT_EQ(rows[0][1], "?");
  }
  // The smallest value is the awkward one: its magnitude is one more than the largest int64_t, so
  // code that negates it before printing would overflow.
  for (int64_t number : {int64_t{0}, int64_t{-5}, std::numeric_limits<int64_t>::min(),
                         std::numeric_limits<int64_t>::max()}) {
    auto rows = All(connection, "SELECT ? AS v", {number});
    EXPECT_EQ(rows[0][0], std::to_string(number));
  }
}

TEST_F(MySQLServerTest, NullEmptyAndLabelCase) {
  auto owner = Root();
  db::MySQLConnection& connection = *owner;
  std::vector<std::string> columns;
  auto rows = All(connection, "SELECT NULL AS Nothing, '' AS empty_Text, 1 AS MiXed",
                  {}, &columns);
  // Labels come back in the case the statement gave them, neither folded to upper nor to lower
  // case.
  EXPECT_EQ(columns, Texts({"Nothing", "empty_Text", "MiXed"}));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], std::nullopt);
  EXPECT_EQ(rows[0][1], std::optional<std::string>(""));
}

TEST_F(MySQLServerTest, ListValuesExpandAgainstTheServer) {
  auto owner = Root();
  db::MySQLConnection& connection = *owner;
  const char* sql =
      "SELECT SCHEMA_NAME FROM information_schema.schemata WHERE SCHEMA_NAME IN ? "
      "ORDER BY SCHEMA_NAME";
  // One list argument stands for the whole bracketed list after IN. Of the three names "nope" does
  // not exist, hence two rows; the empty list below must still form a valid statement, one that
  // matches nothing.
  auto rows = All(connection, sql, {Texts({"mysql", "information_schema", "nope"})});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "information_schema");
  EXPECT_EQ(rows[1][0], "mysql");
  EXPECT_TRUE(All(connection, sql, {std::vector<std::string>{}}).empty());
}

TEST_F(MySQLServerTest, ServerErrorsCarryTheServerText) {
  auto owner = Root();
  db::MySQLConnection& connection = *owner;
  try {
    All(connection, "SELECT * FROM mysql.no_such_table_here");
    // Reached only when nothing was thrown; FAIL records the failure and leaves the test.
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr("Table 'mysql.no_such_table_here' doesn't exist"));
  }
  EXPECT_THAT(report_.str(), HasSubstr("SELECT * FROM mysql.no_such_table_here"));
  // The session stays usable after a failed statement.
  EXPECT_EQ(All(connection, "SELECT 1 AS one")[0][0], "1");
}

TEST_F(MySQLServerTest, ErrorInTheMiddleOfAStreamedResult) {
  auto owner = Root();
  db::MySQLConnection& connection = *owner;
  // These statements tolerate leftovers of a run that stopped before its final DROP DATABASE.
  All(connection, "CREATE DATABASE IF NOT EXISTS cddl_unit");
  All(connection, "DROP FUNCTION IF EXISTS cddl_unit.boom");
  All(connection,
      "CREATE FUNCTION cddl_unit.boom(n INT) RETURNS INT DETERMINISTIC BEGIN "
      "IF n = 3 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'boom at three'; "
      "END IF; RETURN n; END");
  int rows = 0;
  try {
    // seq_1_to_10 is a virtual table of MariaDB's sequence engine with the rows 1 to 10. The
    // function returns 1 and 2 and raises its error at 3, so the callback must have run exactly
    // twice by the time the error arrives.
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
  auto owner = Root();
  db::MySQLConnection& connection = *owner;
  EXPECT_TRUE(connection.IsMariaDB()) << connection.ServerVersion();
}

TEST_F(MySQLServerTest, ConnectFailuresUseTheClientTextWithoutThePassword) {
  // An unusual text, so that finding it in a message could not be chance.
  const std::string password = "Secret-Pw-9d2e";
  try {
    db::MySQLConnection::Open({.host = "127.0.0.1",
                               .port = port_,
                               .user = "root",
                               .password = password,
                               .database = "information_schema",
                               .timeoutSeconds = 10});
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::Connect);
    EXPECT_THAT(error.what(), HasSubstr("Access denied for user 'root'"));
    EXPECT_THAT(error.what(), Not(HasSubstr(password)));
  }
  // The client only throws; the source's connect seam reports.
  EXPECT_EQ(report_.str(), "");

  // Port 1 is privileged and unused here: nothing listens on it.
  try {
    db::MySQLConnection::Open({.host = "127.0.0.1",
                               .port = 1,
                               .user = "root",
                               .password = "",
                               .database = "information_schema",
                               .timeoutSeconds = 10});
    FAIL() << "no error";
  } catch (const Error& error) {
    // The expected text stops at the opening bracket, which leaves the system's own error open.
    EXPECT_THAT(error.what(), HasSubstr("Can't connect to server on '127.0.0.1:1' ("));
  }
}

// Without a server: a port nothing listens on, and a peer that takes the
// connection and never greets. Each failure names where the server was
// sought, as the MySQL client names it.
TEST(MySQLConnection, AFailureToReachTheServerNamesHostAndPort) {
  // Accepts and reads but sends nothing, so the client waits for a greeting until its one-second
  // timeout. The error number 110 expected below is ETIMEDOUT on Linux.
  testing::Peer silent([](int fd) { return testing::ReadN(fd, 1 << 20); });
  for (auto [port, expected] : std::vector<std::pair<int, std::string>>{
           {1, "Can't connect to server on '127.0.0.1:1' ("},
           {silent.Port(), fmt::format(
               "Lost connection to server at 'handshake: reading initial communication packet', "
               "system error: 110 (server '127.0.0.1:{}')", silent.Port())},
       }) {
    try {
      db::MySQLConnection::Open({.host = "127.0.0.1",
                                 .port = port,
                                 .user = "root",
                                 .password = "",
                                 .database = "information_schema",
                                 .timeoutSeconds = 1});
      // Unlike FAIL, this does not leave the test, so the second port is still tried when the
      // first one gives no error.
      ADD_FAILURE() << port << ": no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::Connect);
      EXPECT_THAT(error.what(), ::testing::StartsWith(expected));
    }
  }
}

// Interrupted from another thread, a statement that would take seconds
// ends at once, unreported, and the connection is done.
TEST_F(MySQLServerTest, InterruptEndsAStatementAtOnce) {
  auto connection = Root();
  auto start = std::chrono::steady_clock::now();
  // The pause gives the statement time to reach the server, so the interrupt meets it while it is
  // running.
  std::thread interrupter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    connection->Interrupt();
  });
  // A non-fatal check, so that join below is reached even when it fails; destroying a thread that
  // is still joinable would end the whole program.
  EXPECT_THROW(connection->Query("SELECT SLEEP(10)", {}, [](const db::Rows&) {}), Error);
  interrupter.join();
  // Five seconds lies well below the ten the statement sleeps, yet leaves room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(connection->Interrupted());
  EXPECT_EQ(report_.str(), "");
}

}  // namespace
}  // namespace cddl
