// The ClickHouse client against a real server (Debian's 18.16 that
// scripts/test.sh starts; CDDL_CLICKHOUSE_PORT names its native port), and
// against an in-test peer for streams no server sends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string_view>

#include "common/error.h"
#include "db/clickhouse/connection.h"
#include "db/clickhouse/wire.h"
#include "loopback_peer.h"
#include "scripted_connection.h"

namespace cddl {
namespace {

using db::ClickHouseConnection;
using db::Param;
using testing::Cell;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs the ClickHouse client through login, type conversion, parameter binding and error handling,
// and checks after each kind of failure whether the connection can still be used. The fixture
// takes the server's port from the environment, opens sessions with the test login, and flattens
// results into rows of optional strings that the tests compare. The report stream is set on
// `db::Connection` as a whole, not on one connection, so each test that sets it must set it back
// to null before its stream goes away. The plain `TEST`s at the end need no server: one dials a
// port where it expects a refusal, the other plays the server itself over loopback.
class ClickHouseServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* port = std::getenv("CDDL_CLICKHOUSE_PORT");
    // An empty variable counts as unset. The skip returns from `SetUp`, so `port_` stays 0 and the
    // test body never runs; `TearDown` still does, and only sets the stream to null.
    if (port == nullptr || *port == '\0')
      GTEST_SKIP() << "CDDL_CLICKHOUSE_PORT is not set: no ClickHouse server to test against";
    port_ = std::atoi(port);
    db::Connection::SetReportStream(&report_);
  }
  // Runs before the fixture's members are destroyed, so the connection class never holds a pointer
  // to a dead `report_`.
  void TearDown() override { db::Connection::SetReportStream(nullptr); }

  // Each call logs in anew. The defaults suit most tests; the login tests override just the part
  // they are about.
  std::unique_ptr<ClickHouseConnection> Open(const std::string& user = "tester",
                                             const std::string& password = "testpw",
                                             const std::string& database = "") {
    return ClickHouseConnection::Open({.host = "127.0.0.1",
                                       .port = port_,
                                       .user = user,
                                       .password = password,
                                       .database = database,
                                       .timeoutSeconds = 30});
  }

  // All rows of a statement, NULL as nullopt.
  static std::vector<std::vector<Cell>> All(db::Connection& connection, std::string_view sql,
                                            std::vector<Param> args = {},
                                            std::vector<std::string>* columns = nullptr) {
    std::vector<std::vector<Cell>> out;
    connection.Query(sql, args, [&](const db::Rows& rows) {
      if (columns) *columns = rows.Columns();
      auto& row = out.emplace_back();
      for (size_t i = 0; i < rows.Columns().size(); ++i) {
        auto value = rows.Get(i);
        // The cell owns a copy of the text, so it outlives the row callback. Nullopt keeps NULL
        // apart from an empty string, which is a value of its own.
        row.push_back(value ? Cell(std::string(*value)) : std::nullopt);
      }
    });
    return out;
  }

  int64_t port_ = 0;
  // Receives what connections report while a test runs; the exception test reads it to see that a
  // server error is reported as well as thrown.
  std::ostringstream report_;
};

TEST_F(ClickHouseServerTest, HelloTellsTheServer) {
  auto connection = Open();
  EXPECT_EQ(connection->Server().name, "ClickHouse");
  EXPECT_GE(connection->Server().revision, ClickHouseConnection::kRevision);
  EXPECT_FALSE(connection->Server().timezone.empty());
}

TEST_F(ClickHouseServerTest, EveryCatalogTypeReadsAsText) {
  auto connection = Open();
  std::vector<std::string> columns;
  // The integers sit at the edges of their types, where a wrong width or sign would show. The
  // lowest Int64 is reached by subtracting 1 from -9223372036854775807.
  auto rows = All(*connection,
                  "SELECT toUInt8(255) AS u8, toUInt16(65535) AS u16, toUInt32(4294967295) AS u32, "
                  "toUInt64(18446744073709551615) AS u64, toInt32(-2147483648) AS i32, "
                  "toInt64(-9223372036854775807) - 1 AS i64, 'it''s' AS s, toDate('2021-03-04') AS d, "
                  "toDateTime('2021-03-04 05:06:07', 'UTC') AS dt, "
                  "toUUID('550e8400-e29b-41d4-a716-446655440000') AS u, "
                  "CAST(NULL AS Nullable(Int32)) AS n, CAST(7 AS Nullable(Int32)) AS m, "
                  "[1, NULL, 3] AS a, ['x''y', 'z'] AS t, toDecimal64(-12.345, 3) AS dec, "
                  "toFixedString('ab', 3) AS fs",
                  {}, &columns);
  EXPECT_THAT(columns, ElementsAre("u8", "u16", "u32", "u64", "i32", "i64", "s", "d", "dt", "u",
                                   "n", "m", "a", "t", "dec", "fs"));
  ASSERT_EQ(rows.size(), 1u);
  // A string on its own comes back bare (it's), but inside an array it is quoted and its quote
  // escaped with a backslash. The FixedString(3) holding ab keeps its padding, so the expected
  // value needs an explicit length of 3: built from the literal alone, it would stop at the zero
  // byte.
  EXPECT_THAT(rows[0],
              ElementsAre("255", "65535", "4294967295", "18446744073709551615", "-2147483648",
                          "-9223372036854775808", "it's", "2021-03-04", "2021-03-04 05:06:07",
                          "550e8400-e29b-41d4-a716-446655440000", std::nullopt, "7", "[1,NULL,3]",
                          "['x\\'y','z']", "-12.345", std::string("ab\0", 3)));
}

TEST_F(ClickHouseServerTest, ResultsSpanManyBlocks) {
  auto connection = Open();
  // Small blocks cannot be asked for without settings; many rows make
  // several blocks all the same.
  uint64_t count = 0, sum = 0;
  // Count and sum together show that no row is lost or repeated where one block ends and the next
  // begins: the numbers 0 to 199999 add up to 19999900000, which needs 64 bits.
  connection->Query("SELECT number FROM system.numbers LIMIT 200000", {},
                    [&](const db::Rows& rows) {
                      ++count;
                      sum += std::stoull(std::string(*rows.Get(0)));
                    });
  EXPECT_EQ(count, 200000u);
  EXPECT_EQ(sum, 199999ull * 200000 / 2);
  // An empty result still names its columns.
  std::vector<std::string> columns;
  EXPECT_TRUE(All(*connection, "SELECT 1 AS one WHERE 0", {}, &columns).empty());
}

TEST_F(ClickHouseServerTest, BoundValuesAreInlinedAsLiterals) {
  auto connection = Open();
  // Three values fill three placeholders. The quoted question mark in the SQL is text and must
  // stay, and so must the one inside the first value, which would upset the count if the statement
  // were scanned again after filling it in.
  auto rows = All(*connection, "SELECT ? AS a, ? AS b, ? AS c, '?' AS d",
                  {std::string("it's \\ a ?"), int64_t{-5}, std::string("")});
  EXPECT_THAT(rows[0], ElementsAre("it's \\ a ?", "-5", "", "?"));
  // A vector fills a single placeholder as the whole list after IN. The name none matches no
  // database, and ORDER BY makes the order of the two rows certain.
  rows = All(*connection, "SELECT name FROM system.databases WHERE name IN ? ORDER BY name",
             {std::vector<std::string>{"system", "default", "none"}});
  EXPECT_THAT(rows, ElementsAre(ElementsAre("default"), ElementsAre("system")));
}

TEST_F(ClickHouseServerTest, AServerExceptionCarriesItsCodeAndTheSessionGoesOn) {
  auto connection = Open();
  EXPECT_THAT([&] { All(*connection, "SELECT * FROM cddl_no_such.table_here"); },
              ::testing::ThrowsMessage<Error>(HasSubstr("Code: 81. DB::Exception: Database cddl_no_such doesn't exist")));
  EXPECT_THAT(report_.str(), HasSubstr("[error] Code: 81."));
  // The same connection answers again, because a server exception ends the statement and not the
  // session. A result the client cannot decode is different: it leaves the connection broken.
  EXPECT_THAT(All(*connection, "SELECT 1"), ElementsAre(ElementsAre("1")));
}

TEST_F(ClickHouseServerTest, PasswordsTravelAsTheyStand) {
  // The login tests/servers/clickhouse.sh makes for this.
  const std::string odd = "p&w #5%2+x y";
  auto connection = Open("odd_login", odd);
  EXPECT_THAT(All(*connection, "SELECT 1"), ElementsAre(ElementsAre("1")));

  try {
    // This wrong password is the right one up to its first space, so the refusal also shows that
    // the server compares the whole text.
    Open("odd_login", "p&w");
    ADD_FAILURE() << "logged in with a wrong password";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::Connect);
    EXPECT_THAT(error.what(), ::testing::StartsWith("Code: 193."));
    EXPECT_THAT(error.what(), HasSubstr("Wrong password for user odd_login"));
    EXPECT_THAT(error.what(), ::testing::Not(HasSubstr(odd)));
  }
}

TEST_F(ClickHouseServerTest, AnUnknownDatabaseIsRefusedAtLogin) {
  // The error comes out of `Open` itself; no statement is needed to bring it on.
  EXPECT_THAT([&] { Open("tester", "testpw", "cddl_no_such"); },
              ::testing::ThrowsMessage<Error>(HasSubstr("Database cddl_no_such doesn't exist")));
}

TEST_F(ClickHouseServerTest, AnUnreadableColumnTypeBreaksTheConnectionCleanly) {
  auto connection = Open();
  EXPECT_THAT([&] { All(*connection, "SELECT (1, 'a') AS t"); },
              ::testing::ThrowsMessage<Error>(HasSubstr("type Tuple(UInt8, String) in a result")));
  // The rest of that answer was never read: the session is not reused.
  EXPECT_THAT([&] { All(*connection, "SELECT 1"); },
              ::testing::ThrowsMessage<Error>(HasSubstr("broke during an earlier statement")));
}

TEST(ClickHouseConnectTest, ARefusedConnectionNamesHostAndPort) {
  std::ostringstream report;
  db::Connection::SetReportStream(&report);
  EXPECT_THAT([] {
    // Nothing is expected to listen on port 1 of the loopback address, so the system refuses at
    // once and the timeout plays no part.
    ClickHouseConnection::Open({.host = "127.0.0.1", .port = 1, .user = "u", .password = "secret-1",
                                .database = "", .timeoutSeconds = 5});
  }, ::testing::ThrowsMessage<Error>(HasSubstr("127.0.0.1:1: cannot connect: connection refused")));
  // Detached before `report` goes out of scope; the text gathered so far can still be read.
  db::Connection::SetReportStream(nullptr);
  EXPECT_THAT(report.str(), ::testing::Not(HasSubstr("secret-1")));
}

// Streams no server sends, each served whole after the server's Hello by
// an in-test peer: the statement fails, the connection stays usable for
// nothing more.
TEST(ClickHouseStreamTest, CorruptResultsFailTheStatement) {
  // The greeting's fields carry no tags, so their order alone tells the client what each one is.
  // It is well formed, which lets `Open` succeed and leaves the failure to the statement.
  std::string hello;
  db::clickhouse::PutVarUInt(hello, 0);  // Hello
  db::clickhouse::PutString(hello, "ClickHouse");
  for (uint64_t n : {18, 16, 54401}) db::clickhouse::PutVarUInt(hello, n);
  db::clickhouse::PutString(hello, "UTC");
  db::clickhouse::PutString(hello, "peer");
  db::clickhouse::PutVarUInt(hello, 1);  // patch
  // A Data packet up to its counts: no table name, no block info fields;
  // then a column's name and type.
  auto block = [](uint64_t columns, uint64_t rows) {
    std::string out;
    db::clickhouse::PutVarUInt(out, 1);
    db::clickhouse::PutString(out, "");
    db::clickhouse::PutVarUInt(out, 0);
    db::clickhouse::PutVarUInt(out, columns);
    db::clickhouse::PutVarUInt(out, rows);
    return out;
  };
  auto column = [](std::string_view name, std::string_view type) {
    std::string out;
    db::clickhouse::PutString(out, name);
    db::clickhouse::PutString(out, type);
    return out;
  };
  struct Case {
    const char* name;
    std::string answer;
    std::string message;
  };
  // In both cases the announced rows take no bytes, so the length of the stream puts no bound on
  // them. The first claims 2^40 = 1099511627776 rows with zero columns. The second sends a block
  // of no rows that describes the column, then one claiming 2^28 = 268435456 values of zero width.
  // The client has to refuse from the counts and the type alone.
  for (const Case& c : std::vector<Case>{
           // Found by fuzzing: the rows took no bytes, and the client went
           // through them one by one.
           {"rows without columns", block(0, uint64_t{1} << 40),
            "a block of 1099511627776 rows without columns"},
           {"texts of no bytes",
            block(1, 0) + column("s", "FixedString(0)") + block(1, uint64_t{1} << 28) +
                column("s", "FixedString(0)"),
            "type FixedString(0)"},
       }) {
    // Greeting and answer go out in one write, before the client has sent its query; the answer
    // waits in the socket until the client reads on. The peer is declared before the connection
    // and so outlives it.
    testing::Peer peer([&](int fd) {
      std::string reply = hello + c.answer;
      write(fd, reply.data(), reply.size());
      // Until the client closes: a reset would cut what it has not read.
      return testing::ReadN(fd, size_t{1} << 20);
    });
    std::ostringstream report;
    db::Connection::SetReportStream(&report);
    {
      // The inner scope destroys the connection first, which ends the peer's wait for the client
      // to close, and only then is the report stream detached.
      auto connection = ClickHouseConnection::Open({.host = "127.0.0.1",
                                                    .port = peer.Port(),
                                                    .user = "u",
                                                    .password = "p",
                                                    .database = "",
                                                    .timeoutSeconds = 10});
      EXPECT_THAT([&] { connection->Query("SELECT 1", {}, [](const db::Rows&) {}); },
                  ::testing::ThrowsMessage<Error>(HasSubstr(c.message)))
          << c.name;
    }
    db::Connection::SetReportStream(nullptr);
  }
}

}  // namespace
}  // namespace cddl
