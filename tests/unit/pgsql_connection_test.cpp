// The PostgreSQL client against a real server, when CDDL_PG_PORT names one
// (scripts/test.sh starts it): rows arrive one by one as the server sends
// them, a result left early leaves the connection usable, and a statement
// interrupted from another thread ends at once.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "common/error.h"
#include "db/pgsql.h"
#include "loopback_peer.h"

namespace cddl {
namespace {

class PgServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* port = std::getenv("CDDL_PG_PORT");
    if (port == nullptr || *port == '\0') GTEST_SKIP() << "CDDL_PG_PORT is not set";
    const char* password = std::getenv("CDDL_PG_ADMIN_PASSWORD");
    db::Connection::SetReportStream(&reports_);
    connection_ = db::PgConnection::Open({.host = "127.0.0.1",
                                          .port = std::atoi(port),
                                          .user = "postgres",
                                          .password = password ? password : "adminpw",
                                          .database = "postgres",
                                          .timeoutSeconds = 30});
  }
  void TearDown() override { db::Connection::SetReportStream(nullptr); }

  int64_t Count(std::string_view sql) {
    int64_t rows = 0;
    connection_->Query(sql, {}, [&](const db::Rows&) { ++rows; });
    return rows;
  }

  std::ostringstream reports_;
  std::unique_ptr<db::PgConnection> connection_;
};

// A division by zero at the 5,000th row: the rows before it reach the
// reader, which a result read whole before the first row never shows.
// Without a server: a port nothing listens on, and a peer that takes the
// connection and never answers. Each failure names where the server was
// sought, in libpq's words.
TEST(PgConnection, AFailureToReachTheServerNamesHostAndPort) {
  testing::Peer silent([](int fd) { return testing::ReadN(fd, 1 << 20); });
  for (auto [port, expected] : std::vector<std::pair<int, std::string>>{
           {1, "connection to server at \"127.0.0.1\", port 1 failed: Connection refused"},
           {silent.Port(), fmt::format("connection to server at \"127.0.0.1\", port {} failed: "
                                       "timeout expired",
                                       silent.Port())},
       }) {
    try {
      db::PgConnection::Open({.host = "127.0.0.1",
                              .port = port,
                              .user = "reader",
                              .password = "",
                              .database = "postgres",
                              .timeoutSeconds = 1});
      ADD_FAILURE() << port << ": no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::Connect);
      EXPECT_THAT(error.what(), ::testing::StartsWith(expected));
    }
  }
}

TEST_F(PgServerTest, RowsArriveBeforeTheResultEnds) {
  std::vector<std::string> values;
  try {
    connection_->Query("SELECT 10 / (5000 - g) AS v FROM generate_series(1, 10000) g", {},
                       [&](const db::Rows& rows) { values.emplace_back(*rows.Get(rows.Index("v"))); });
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "ERROR: division by zero (SQLSTATE 22012)");
  }
  ASSERT_EQ(values.size(), 4999u);
  EXPECT_EQ(values.front(), "0");
  EXPECT_EQ(values.back(), "10");
  EXPECT_THAT(reports_.str(), ::testing::HasSubstr("[rows:4999]"));
  // The connection takes the next statement.
  EXPECT_EQ(Count("SELECT 1"), 1);
}

// Rows, columns and NULLs as before; no rows at all is no error.
TEST_F(PgServerTest, WholeResultsAndEmptyOnes) {
  int64_t rows = 0, nulls = 0, sum = 0;
  connection_->Query(
      "SELECT g AS n, CASE WHEN g % 10 = 0 THEN NULL ELSE 'x' END AS t "
      "FROM generate_series(1, 100000) g",
      {}, [&](const db::Rows& r) {
        EXPECT_EQ(r.Columns(), (std::vector<std::string>{"n", "t"}));
        ++rows;
        sum += std::stoll(std::string(*r.Get(0)));
        if (!r.Get(1)) ++nulls;
      });
  EXPECT_EQ(rows, 100000);
  EXPECT_EQ(nulls, 10000);
  EXPECT_EQ(sum, int64_t{100000} * 100001 / 2);
  EXPECT_EQ(Count("SELECT 1 WHERE false"), 0);
  EXPECT_EQ(Count("SET application_name = 'x'"), 0);
  // No failure reported; a busy machine may report the large statement as
  // slow.
  EXPECT_THAT(reports_.str(), ::testing::Not(::testing::HasSubstr("[error]")));
}

// A reader that leaves a result early (its callback fails) leaves the
// connection ready for the next statement.
TEST_F(PgServerTest, LeavingAResultEarlyKeepsTheConnectionUsable) {
  int64_t seen = 0;
  EXPECT_THROW(connection_->Query("SELECT g FROM generate_series(1, 100000) g", {},
                                  [&](const db::Rows&) {
                                    if (++seen == 10) throw Error("enough");
                                  }),
               Error);
  EXPECT_EQ(seen, 10);
  EXPECT_EQ(Count("SELECT g FROM generate_series(1, 3) g"), 3);
}

TEST_F(PgServerTest, InterruptEndsAStatementAtOnce) {
  auto start = std::chrono::steady_clock::now();
  std::thread interrupter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    connection_->Interrupt();
  });
  EXPECT_THROW(connection_->Query("SELECT pg_sleep(10)", {}, [](const db::Rows&) {}), Error);
  interrupter.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(connection_->Interrupted());
  EXPECT_EQ(reports_.str(), "");
}

}  // namespace
}  // namespace cddl
