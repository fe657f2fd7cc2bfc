// The PostgreSQL client: its connection string and placeholder numbering;
// against a real server, when CDDL_PG_PORT names one (scripts/test.sh
// starts it), rows arrive one by one as the server sends them, a result
// left early leaves the connection usable, and a statement interrupted from
// another thread ends at once.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <libpq-fe.h>

#include <map>
#include <string>
#include <vector>

#include "common/error.h"
#include "db/connection.h"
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

// What libpq itself reads out of a connection string.
std::map<std::string, std::string> Parse(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  std::map<std::string, std::string> out;
  if (options == nullptr) {
    ADD_FAILURE() << "libpq refused " << conninfo << ": " << (error ? error : "");
    PQfreemem(error);
    return out;
  }
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o)
    if (o->val != nullptr) out[o->keyword] = o->val;
  PQconninfoFree(options);
  return out;
}

TEST(PgsqlClient, ConnInfoKeepsEveryValueWhole) {
  const std::vector<std::string> awkward = {
      "plain",
      "with blank",
      "it's",
      "back\\slash",
      "trailing\\",
      "x' host='evil",
      "pw dbname=other",
      "'",
      "\\'",
      "",
      "ünïcode ✓",
  };
  for (const std::string& value : awkward) {
    SCOPED_TRACE(value);
    db::ConnectParams params{.host = value,
                        .port = 15432,
                        .user = "u " + value,
                        .password = value,
                        .database = value + " db",
                        .timeoutSeconds = 0};
    std::map<std::string, std::string> parsed = Parse(db::PgConnInfo(params));
    EXPECT_EQ(parsed["host"], params.host);
    EXPECT_EQ(parsed["user"], params.user);
    EXPECT_EQ(parsed["password"], params.password);
    EXPECT_EQ(parsed["dbname"], params.database);
    EXPECT_EQ(parsed["port"], "15432");
    EXPECT_EQ(parsed["sslmode"], "disable");
    EXPECT_EQ(parsed["client_encoding"], "UTF8");
    // Nothing that the values could have smuggled in.
    EXPECT_EQ(parsed.size(), 7u) << db::PgConnInfo(params);
  }
}

TEST(PgsqlClient, ConnInfoDefaultsAndTimeout) {
  db::ConnectParams params{.host = "127.0.0.1",
                      .port = 5432,
                      .user = "tester",
                      .password = "pw",
                      .database = "",
                      .timeoutSeconds = 7};
  std::map<std::string, std::string> parsed = Parse(db::PgConnInfo(params));
  // No database: the one the server would pick, the user's own.
  EXPECT_EQ(parsed["dbname"], "tester");
  EXPECT_EQ(parsed["connect_timeout"], "7");
  EXPECT_EQ(parsed["options"], "-c statement_timeout=7000");
}

TEST(PgsqlClient, QuoteConnValue) {
  EXPECT_EQ(db::PgQuoteConnValue(""), "''");
  EXPECT_EQ(db::PgQuoteConnValue("a b"), "'a b'");
  EXPECT_EQ(db::PgQuoteConnValue("it's"), "'it\\'s'");
  EXPECT_EQ(db::PgQuoteConnValue("a\\b"), "'a\\\\b'");
}

TEST(PgsqlClient, PlaceholdersNumberedAfterListExpansion) {
  struct Case {
    std::string sql;
    std::vector<db::Param> args;
    std::string numbered;
    size_t flat;
  };
  using List = std::vector<std::string>;
  const std::vector<Case> cases = {
      {"SELECT 1", {}, "SELECT 1", 0},
      {"a = ?", {std::string("x")}, "a = $1", 1},
      {"a = ? and b in ? and c in ?",
       {std::string("db"), List{"t1", "t2", "t3"}, List{"s"}},
       "a = $1 and b in ($2, $3, $4) and c in ($5)", 5},
      {"b in ? and a = ?", {List{}, int64_t{5}}, "b in (NULL) and a = $1", 1},
      // Marks inside quoted text stay as they are.
      {"format('%I.%I?', x) = ? and \"we?rd\" = ?",
       {std::string("a"), std::string("b")},
       "format('%I.%I?', x) = $1 and \"we?rd\" = $2", 2},
      {"x = '?' and y = ? and z = ''''", {int64_t{1}}, "x = '?' and y = $1 and z = ''''", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<db::Param> flat;
    std::string expanded = db::ExpandListParams(c.sql, c.args, db::Dialect{}, flat);
    EXPECT_EQ(db::PgNumberPlaceholders(expanded), c.numbered);
    EXPECT_EQ(flat.size(), c.flat);
  }
}

TEST(PgsqlClient, QuoteIdentifier) {
  struct Case {
    std::string name, quoted;
  };
  const std::vector<Case> cases = {
      {"orders", "\"orders\""},
      {"Mixed Case", "\"Mixed Case\""},
      {"we\"ird", "\"we\"\"ird\""},
      {"a.b", "\"a.b\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(db::PgQuoteIdentifier(c.name), c.quoted);
}

}  // namespace
}  // namespace cddl
