// The database access layer: list expansion and placeholders, statement
// reports, and the MySQL client against a real MariaDB server when
// CDDL_MARIADB_PORT names one (scripts/test.sh starts it).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <limits>
#include <sstream>
#include <thread>

#include "common/error.h"
#include "db/connection.h"
#include "scripted_connection.h"

namespace cddl {
namespace {

using db::Param;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ScriptedConnection;
using testing::ScriptedResult;

// Gives list arguments the exact type std::vector<std::string>, so that Param takes them as one
// list value and not as separate strings. The braces in the return pick the iterator-range
// constructor, because a pointer into the list does not convert to a string.
std::vector<std::string> Texts(std::initializer_list<const char*> items) {
  return {items.begin(), items.end()};
}

// Each case checks two outputs of one call: the returned SQL and the flat values. They have to
// stay in step, one value for each mark left in the SQL. In the mixed case, three arguments
// holding a list of two become four marks and four values in the same order. The empty list adds
// no value and turns its mark into NULL, since IN () is not valid in MySQL and comparing with NULL
// matches no row.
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
    // A new vector for each case keeps the values of one case out of the next comparison.
    std::vector<Param> flat;
    EXPECT_EQ(db::ExpandListParams(c.sql, c.args, db::Dialect{}, flat), c.expected) << c.name;
    EXPECT_EQ(flat, c.flat) << c.name;
  }
}

// Two marks with one value must throw, so a statement short of values never reaches the client.
TEST(ExpandListParams, MorePlaceholdersThanValuesFails) {
  std::vector<Param> flat;
  std::vector<Param> args{std::string("x")};
  EXPECT_THROW(db::ExpandListParams("a=? AND b=?", args, db::Dialect{}, flat), Error);
}

// The callback writes a numbered tag for each mark, so the expected text shows both which marks
// were found and how they were counted. Skipped marks use up no number: in the quoted case five
// question marks yield only #0 and #1.
TEST(ReplacePlaceholders, SkipsQuotedTextIdentifiersAndComments) {
  // The same characters can read differently by dialect. In 'a\' ? the backslash is plain text
  // under the standard dialect, so the quote closes and the mark counts; with backslash escapes,
  // that quote would belong to the text.
  constexpr db::Dialect kStandard{};
  constexpr db::Dialect kBackslash{.backslashEscapes = true};
  constexpr db::Dialect kBrackets{.bracketIdentifiers = true};
  struct Case {
    const char* name;
    db::Dialect dialect;
    std::string sql;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {"plain marks", kStandard, "a=? AND b=?", "a=#0 AND b=#1"},
           {"quoted text, identifiers", kStandard, "? '?' `?` \"?\" ?", "#0 '?' `?` \"?\" #1"},
           {"doubled quote inside text", kStandard, "'it''s ?' ?", "'it''s ?' #0"},
           {"line comment", kStandard, "a=? -- why?\nAND b=?", "a=#0 -- why?\nAND b=#1"},
           {"line comment at the end", kStandard, "a=? -- ?", "a=#0 -- ?"},
           {"block comment", kStandard, "a=? /* ? */ AND b=?", "a=#0 /* ? */ AND b=#1"},
           {"unclosed block comment", kStandard, "a=? /* ?", "a=#0 /* ?"},
           {"a lone dash or slash", kStandard, "a-?/?", "a-#0/#1"},
           {"backslash escape", kBackslash, "'a\\'?' ?", "'a\\'?' #0"},
           {"backslash is plain without escapes", kStandard, "'a\\' ?", "'a\\' #0"},
           {"escaped backslash before the quote", kBackslash, "'a\\\\' ?", "'a\\\\' #0"},
           {"brackets quote identifiers", kBrackets, "[a?] ? [b]]?] ?", "[a?] #0 [b]]?] #1"},
           {"brackets are plain elsewhere", kStandard, "has([?], x)", "has([#0], x)"},
           {"unclosed quote", kStandard, "? 'abc ?", "#0 'abc ?"},
       }) {
    std::string out =
        db::ReplacePlaceholders(c.sql, c.dialect, [](size_t index, std::string& text) {
          text += "#" + std::to_string(index);
        });
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(InlineParams, WritesLiteralsOfTheDialect) {
  struct Case {
    const char* name;
    db::Dialect dialect;
    std::vector<Param> args;
    std::string expected;
  };
  // Holds a quote, a backslash and a question mark at once. The mark arrives inside a value, so it
  // must come out as text and must not take the number meant for n.
  const std::string hostile = "it's \\ ?";
  for (const Case& c : std::vector<Case>{
           {"doubled quotes", {}, {hostile, int64_t{-7}}, "x = 'it''s \\ ?' AND n = -7"},
           {"backslash escapes", {.backslashEscapes = true}, {hostile, int64_t{0}},
            "x = 'it\\'s \\\\ ?' AND n = 0"},
           {"national text", {.nationalText = true}, {std::string("é"), int64_t{1}},
            "x = N'é' AND n = 1"},
       }) {
    // The dialect is used twice, to find the marks in the SQL and to write the literals, and both
    // uses must agree on what ends a quoted string.
    std::string sql = db::InlineParams(
        "x = ? AND n = ?", c.args, c.dialect,
        [&](const Param& value, std::string& out) { db::AppendLiteral(value, c.dialect, out); });
    EXPECT_EQ(sql, c.expected) << c.name;
  }
}

// Unlike list expansion, inlining is tested here for too many values as well as too few.
TEST(InlineParams, CountsMustAgree) {
  auto write = [](const Param& value, std::string& out) { db::AppendLiteral(value, {}, out); };
  std::vector<Param> one{std::string("x")};
  EXPECT_THROW(db::InlineParams("a=? AND b=?", one, {}, write), Error);
  // The only mark is inside quotes and is no placeholder, so one value is left over.
  EXPECT_THROW(db::InlineParams("a='?'", one, {}, write), Error);
  std::vector<Param> list{std::vector<std::string>{"a"}};
  // One mark and one value agree in number, yet a list still throws: it has no literal form here
  // and must be expanded first.
  EXPECT_THROW(db::InlineParams("a IN ?", list, {}, write), Error);
}

TEST(Rows, CheckedAccessNamesWhatIsMissing) {
  ScriptedConnection connection;
  connection.answers["SELECT a, B FROM t"] = ScriptedResult{{"a", "B"}, {{"1", std::nullopt}}};
  connection.Query("SELECT a, B FROM t", {}, [](const db::Rows& rows) {
    // Column lookup ignores case in both directions: "A" finds a, and "b" finds B.
    EXPECT_EQ(rows.Index("A"), 0u);
    EXPECT_EQ(rows.Index("b"), 1u);
    EXPECT_EQ(rows.Get(0), "1");
    // SQL NULL comes back as an empty optional, distinct from an empty string, while an index past
    // the last column throws.
    EXPECT_EQ(rows.Get(1), std::nullopt);
    EXPECT_THROW(rows.Get(2), Error);
    try {
      rows.Index("missing");
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), HasSubstr("\"missing\""));
    }
  });
}

// An empty selection becomes *, and an empty condition or order drops its whole clause, keyword
// included.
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

// The report stream is static, shared by every connection, so the fixture redirects it for one
// test at a time. TearDown must take the pointer back because report_ is destroyed with the
// fixture, and a later report would otherwise write to a dead stream.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override { db::Connection::SetReportStream(&report_); }
  void TearDown() override { db::Connection::SetReportStream(nullptr); }
  std::ostringstream report_;
};

TEST_F(ReportTest, ClientGetsExpandedStatementAndFlatValues) {
  ScriptedConnection connection;
  // The scripted answer is keyed by the SQL after expansion. Keyed by the text passed to Query, it
  // would not match what the client receives.
  connection.answers["SELECT * FROM t WHERE a IN (?, ?) AND b=?"] =
      ScriptedResult{{"a"}, {{"1"}, {"2"}}};
  std::vector<Param> args{Texts({"x", "y"}), int64_t{3}};
  int rows = 0;
  connection.Query("SELECT * FROM t WHERE a IN ? AND b=?", args,
                   [&](const db::Rows&) { ++rows; });
  EXPECT_EQ(rows, 2);
  // Asserted, not merely expected, because the next check reads calls[0].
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
  // The client was given marks and separate values, but the report shows them written into the
  // statement, with the quote doubled, so the line can be read as plain SQL.
  EXPECT_THAT(report_.str(),
              HasSubstr("[rows:0] SELECT * FROM t WHERE a='it''s' AND b=42\n"));
}

TEST_F(ReportTest, FailureMidResultIsReportedWithRowsSoFar) {
  ScriptedConnection connection;
  // The final 2 makes the result break off after two rows, although it carries no error text.
  connection.answers["SELECT 1"] =
      ScriptedResult{{"a"}, {{"1"}, {"2"}, {"3"}}, std::nullopt, 2};
  int rows = 0;
  EXPECT_THROW(connection.Query("SELECT 1", {}, [&](const db::Rows&) { ++rows; }),
               Error);
  EXPECT_EQ(rows, 2);
  EXPECT_THAT(report_.str(), HasSubstr("[rows:2] SELECT 1"));
}

// Stopped from outside, a statement ends at once and is not reported: the
// failure is the interrupter's to report, not the server's.
TEST_F(ReportTest, InterruptedStatementStopsUnreported) {
  ScriptedConnection connection;
  connection.answers["SELECT 1"] = ScriptedResult{{"a"}, {{"1"}, {"2"}, {"3"}, {"4"}}};
  bool wireTold = false;
  connection.onInterrupt = [&] { wireTold = true; };
  int rows = 0;
  EXPECT_THROW(connection.Query("SELECT 1", {},
                                [&](const db::Rows&) {
                                  // Interrupts from inside the row callback, while the second of
                                  // four rows is being handled. The statement must then end before
                                  // the third row is delivered.
                                  if (++rows == 2) connection.Interrupt();
                                }),
               Error);
  EXPECT_EQ(rows, 2);
  EXPECT_TRUE(wireTold);
  // The flag is still set after Query has thrown, so a caller can tell an interruption from a
  // server failure.
  EXPECT_TRUE(connection.Interrupted());
  EXPECT_EQ(connection.RowsRead(), 2u);
  EXPECT_EQ(report_.str(), "");
}

// The counter belongs to the connection and is not reset by a new statement: three rows twice make
// six.
TEST_F(ReportTest, RowsReadCountsAcrossStatements) {
  ScriptedConnection connection;
  connection.answers["SELECT 1"] = ScriptedResult{{"a"}, {{"1"}, {"2"}, {"3"}}};
  connection.Query("SELECT 1", {}, [](const db::Rows&) {});
  connection.Query("SELECT 1", {}, [](const db::Rows&) {});
  EXPECT_EQ(connection.RowsRead(), 6u);
}

// Reports from connections on several threads come out whole: each
// failure's two lines together, never mixed with another's.
TEST_F(ReportTest, ReportsFromSeveralThreadsStayWhole) {
  constexpr int kThreads = 4, kStatements = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      // Each thread has its own connection, which leaves the report stream as the only thing they
      // share.
      ScriptedConnection connection;
      std::string sql = fmt::format("SELECT {}", t);
      // The thread number appears in both the error and the SQL, which lets the check below prove
      // that a heading and the line after it come from the same failure.
      connection.answers[sql] = ScriptedResult{.error = fmt::format("failure {}", t)};
      for (int i = 0; i < kStatements; ++i)
        EXPECT_THROW(connection.Query(sql, {}, [](const db::Rows&) {}), Error);
    });
  // All writers must be finished before the stream is read, since reading it during a write would
  // be a data race.
  for (std::thread& thread : threads) thread.join();
  std::istringstream lines(report_.str());
  std::string heading, statement;
  int reports = 0;
  while (std::getline(lines, heading)) {
    ASSERT_TRUE(std::getline(lines, statement));
    ASSERT_TRUE(heading.starts_with("[error] failure ")) << heading;
    // Takes a single character as the thread number, so kThreads can't go above 10 without
    // changing this.
    std::string thread = heading.substr(heading.size() - 1);
    // The pattern has to match the whole line, so text from another thread at either end fails it.
    // Only the elapsed time may vary.
    EXPECT_THAT(statement, ::testing::MatchesRegex(R"(\[[0-9.]+ms\] \[rows:0\] SELECT )" + thread));
    ++reports;
  }
  // Catches lost reports, which the pairing checks alone would not notice: 4 threads with 200
  // statements each give 800.
  EXPECT_EQ(reports, kThreads * kStatements);
}

// This report comes from a free function, with no connection object, yet goes to the same stream.
// Comparing the whole output shows that it is one line, without the [error] heading or a statement
// line.
TEST_F(ReportTest, ConnectFailureWording) {
  db::ReportConnectFailure("Access denied for user 'u'@'h'");
  EXPECT_EQ(report_.str(),
            "failed to initialize database, got error Access denied for user 'u'@'h'\n");
}

// --- The MySQL client against a real server -----------------------------------

}  // namespace
}  // namespace cddl
