// HiveSource: names in statements, the reading of DESCRIBE FORMATTED, the
// type mapping, and Build against an in-test connection.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "lines.h"
#include "map/hive.h"
#include "selected.h"
#include "common/error.h"
#include "error_of.h"
#include "scripted_connection.h"
#include "source/failure_report.h"
#include "source/hive.h"
#include "source/snapshot.h"

namespace cddl {
namespace {

using ::testing::ElementsAre;
using testing::Board;
using testing::Cell;
using testing::ScriptedConnection;
using testing::ScriptedResult;

// A fixed time handed to the reads, so that no result depends on the clock.
const Time kNow = Time::Local(1700000000);
// A null cell, which is distinct from an empty string in the scripted rows.
const Cell N = std::nullopt;

// A name stays bare only if it starts with a letter, goes on with ASCII letters, digits or
// underscores, and is not a reserved word in whatever case. A backtick inside a quoted name is
// doubled, so a`b is written with two of them between the outer quotes.
TEST(HiveNames, PlainIdentifiersStayAndOthersAreQuoted) {
  struct Case {
    std::string name, written;
  };
  for (const Case& c : std::vector<Case>{
           {"sales", "sales"},
           {"Sales_2024", "Sales_2024"},
           {"odd-db", "`odd-db`"},
           {"2024sales", "`2024sales`"},
           {"_tmp", "`_tmp`"},
           {"select", "`select`"},
           {"Table", "`Table`"},
           {"a`b", "`a``b`"},
           {"", "``"},
           {"día", "`día`"},
       })
    EXPECT_EQ(HiveName(c.name), c.written) << c.name;
  // HiveQuoted puts quotes even around a name that HiveName would leave bare.
  EXPECT_EQ(HiveQuoted("a`b"), "`a``b`");
  EXPECT_EQ(HiveQuoted("sales"), "`sales`");
}

// A text that cannot be read gives the zero time rather than an error, so validity is tested with
// IsZero.
TEST(HiveCreateTime, JavaDateForm) {
  struct Case {
    std::string text;
    bool valid;
    int64_t unix;
  };
  // 2020-03-05 09:07:03 UTC
  const int64_t kMarch5 = 1583399223;
  // The hour may have one digit but the minute may not. Blanks around the text are ignored, while
  // a doubled blank inside it is refused. The weekday must be a real abbreviation but is not
  // matched to the date: 31 March 2020 was a Tuesday, and "Thu" is accepted, giving 26 days after
  // 5 March. April 31 and hour 24 are refused as out of range.
  for (const Case& c : std::vector<Case>{
           {"Thu Mar 5 09:07:03 UTC 2020", true, kMarch5},
           {"Thu Mar 05 09:07:03 UTC 2020", true, kMarch5},
           {"  Thu Mar 05 09:07:03 UTC 2020  ", true, kMarch5},
           // An abbreviation that is not the local zone's reads as UTC.
           {"Thu Mar 05 09:07:03 XYZT 2020", true, kMarch5},
           {"Thu Mar 5 9:07:03 UTC 2020", true, kMarch5},
           {"Thu Mar 5 09:7:03 UTC 2020", false, 0},
           {"Thu Mar 31 09:07:03 UTC 2020", true, kMarch5 + 26 * 86400},
           {"Thu Apr 31 09:07:03 UTC 2020", false, 0},
           {"Thu Mar 5 24:07:03 UTC 2020", false, 0},
           {"Thu Mar 5 09:07:03 UTC 20", false, 0},
           {"Xyz Mar 5 09:07:03 UTC 2020", false, 0},
           {"Thu March 5 09:07:03 UTC 2020", false, 0},
           {"Thu  Mar 5 09:07:03 UTC 2020", false, 0},
           {"2020-03-05 09:07:03", false, 0},
           {"UNKNOWN", false, 0},
           {"", false, 0},
       }) {
    Time t = ParseHiveCreateTime(c.text);
    EXPECT_EQ(!t.IsZero(), c.valid) << c.text;
    if (c.valid) EXPECT_EQ(t.unix, c.unix) << c.text;
  }
}

// Owns the three records that a HiveDescription fills in, so that they outlive the reader.
struct Described {
  Table table;
  std::vector<Column> columns;
  std::vector<KeyColumnUsage> keys;
};

// Feeds the rows to a HiveDescription one at a time, in server order, because a heading decides
// how the rows after it are read. Null cells are passed as empty strings.
Described Describe(const std::vector<std::vector<Cell>>& lines) {
  Described d;
  // Catalog and schema get the same name, as Hive has a single level above the table. The names
  // are set before reading because columns take them over from the table.
  d.table.TABLE_CATALOG = d.table.TABLE_SCHEMA = "db";
  d.table.TABLE_NAME = "t";
  HiveDescription description(d.table, d.columns, d.keys);
  for (const auto& line : lines)
    description.Line(line[0].value_or(""), line[1].value_or(""), line[2].value_or(""));
  return d;
}

// Appends an asterisk to partition columns, so one list checks names, order and partition
// membership together.
std::vector<std::string> Names(const std::vector<Column>& columns) {
  std::vector<std::string> out;
  for (const Column& c : columns) out.push_back(c.COLUMN_NAME + (c.IsInPartitionKey ? "*" : ""));
  return out;
}

// The server's zone by either of its names reads as the local zone: with
// the local zone CET/CEST, 11:07:03 either way is 09:07:03 UTC in winter
// and in summer.
TEST(HiveCreateTime, LocalZoneByEitherName) {
  const char* saved = std::getenv("TZ");
  // Copied before setenv runs, since changing the variable may invalidate the pointer getenv
  // returned.
  std::string before = saved != nullptr ? saved : "";
  // In this notation the offset counts westward, so -1 is one hour east of UTC. Summer time runs
  // from the last Sunday of March to the last Sunday of October.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  // Makes the C library read the changed TZ; it is called again after the old value is restored.
  tzset();
  EXPECT_TRUE(Time::IsLocalZoneName("CET", 2020));
  EXPECT_TRUE(Time::IsLocalZoneName("CEST", 2020));
  EXPECT_FALSE(Time::IsLocalZoneName("EST", 2020));
  // 10:07:03 CET and 11:07:03 CEST are both 09:07:03 UTC on their days. EST is not a name of this
  // zone, so its 11:07:03 is read as UTC and comes out 7200 seconds after the CEST reading.
  EXPECT_EQ(ParseHiveCreateTime("Thu Mar 05 10:07:03 CET 2020").unix, 1583399223);
  EXPECT_EQ(ParseHiveCreateTime("Thu Jul 02 11:07:03 CEST 2020").unix, 1593680823);
  EXPECT_EQ(ParseHiveCreateTime("Thu Jul 02 11:07:03 EST 2020").unix, 1593688023);
  // An unset TZ and an empty one are different settings, so a variable that was missing is removed
  // again instead of being set to "".
  if (saved != nullptr) setenv("TZ", before.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// Walks through a whole answer: columns, partition columns, table details and storage. The
// repeated "# col_name" row is a heading and must not become a column, while "#tag", with no blank
// after the sign, is an ordinary one.
TEST(HiveDescription, ColumnsPartitionsAndParameters) {
  Described d = Describe({
      {"# col_name", "data_type", "comment"},
      {"", N, N},
      {"id", "int", "primary id"},
      {"#tag", "string", "a quoted name"},
      {"name", "varchar(20)", "it's"},
      {"", N, N},
      {"# Partition Information", N, N},
      {"# col_name", "data_type", "comment"},
      {"", N, N},
      {"dt", "string", ""},
      {"", N, N},
      {"# Detailed Table Information", N, N},
      {"Database:", "db", N},
      {"CreateTime:", "Thu Mar 5 09:07:03 UTC 2020", N},
      {"Table Parameters:", N, N},
      {"", "comment", "  orders table  "},
      {"", "numRows", "42"},
      {"", "rawDataSize", "1000"},
      {"", "totalSize", "1500"},
      {"", N, N},
      {"# Storage Information", N, N},
      {"Bucket Columns:", "[id, name]", N},
  });
  EXPECT_THAT(Names(d.columns), ElementsAre("id", "#tag", "name", "dt*"));
  EXPECT_EQ(d.columns[2].DATA_TYPE, "varchar");
  // The full type text is kept next to the bare name, because the length or precision is only in
  // the former.
  EXPECT_EQ(d.columns[2].COLUMN_TYPE, "varchar(20)");
  EXPECT_EQ(d.columns[2].COLUMN_COMMENT, "it's");
  EXPECT_EQ(d.columns[0].TABLE_SCHEMA, "db");
  EXPECT_EQ(d.table.TABLE_ROWS, 42u);
  EXPECT_EQ(d.table.DATA_LENGTH, 1000u);
  // Derived, not reported by the server: totalSize 1500 less rawDataSize 1000.
  EXPECT_EQ(d.table.INDEX_LENGTH, 500u);
  EXPECT_EQ(d.table.TABLE_COMMENT, "orders table");
  EXPECT_EQ(d.table.CREATE_TIME.unix, 1583399223);
  // Bucket columns are filed as keys under the constraint name "bucket", numbered from 0 in list
  // order.
  ASSERT_EQ(d.keys.size(), 2u);
  EXPECT_EQ(d.keys[0].COLUMN_NAME, "id");
  EXPECT_EQ(d.keys[0].ORDINAL_POSITION, 0u);
  EXPECT_EQ(d.keys[1].COLUMN_NAME, "name");
  EXPECT_EQ(d.keys[1].ORDINAL_POSITION, 1u);
  EXPECT_EQ(d.keys[1].CONSTRAINT_NAME, "bucket");
}

// A statistic that is not a plain unsigned number counts as 0; this covers -1, a leading plus
// sign, words and empty text. Blanks around the digits are allowed. The largest 64-bit value is
// kept, and one more gives 0 instead of being capped. With raw size 100 and total size 40 the
// index length is 0, since the unsigned subtraction would wrap around.
TEST(HiveDescription, StatisticsThatAreNoCounts) {
  struct Case {
    std::string rows, raw, total;
    uint64_t tableRows, data, index;
  };
  for (const Case& c : std::vector<Case>{
           {"-1", "-1", "-1", 0, 0, 0},
           {"+5", "abc", "", 0, 0, 0},
           {" 7 ", "100", "40", 7, 100, 0},  // totalSize below rawDataSize
           {"18446744073709551615", "1", "2", UINT64_MAX, 1, 1},
           {"18446744073709551616", "0", "0", 0, 0, 0},
       }) {
    // The "Table Parameters:" row is enough to start the section; no heading has to come before
    // it.
    Described d = Describe({{"Table Parameters:", N, N},
                            {"", "numRows", c.rows},
                            {"", "rawDataSize", c.raw},
                            {"", "totalSize", c.total}});
    EXPECT_EQ(d.table.TABLE_ROWS, c.tableRows) << c.rows;
    EXPECT_EQ(d.table.DATA_LENGTH, c.data) << c.raw;
    EXPECT_EQ(d.table.INDEX_LENGTH, c.index) << c.total;
  }
}

TEST(HiveDescription, PaddedFieldsOfOldServers) {
  // Fills up to 20 characters and leaves longer text alone. The min keeps the unsigned subtraction
  // from wrapping when the text is longer than that.
  auto pad = [](std::string s) { return s + std::string(20 - std::min<size_t>(20, s.size()), ' '); };
  Described d = Describe({
      {pad("# col_name"), pad("data_type"), pad("comment")},
      {pad(""), N, N},
      {pad("id"), pad("int"), pad("")},
      {pad("price"), pad("decimal(10,2)"), pad("in cents")},
      {pad(""), N, N},
  });
  // The padding must go from names, types and comments alike, and the padded empty row must not
  // turn into a column.
  EXPECT_THAT(Names(d.columns), ElementsAre("id", "price"));
  EXPECT_EQ(d.columns[0].DATA_TYPE, "int");
  EXPECT_EQ(d.columns[1].DATA_TYPE, "decimal");
  EXPECT_EQ(d.columns[1].COLUMN_COMMENT, "in cents");
  // Unpadded servers keep names and comments as they are.
  Described plain = Describe({{"# col_name", "data_type", "comment"}, {" x ", " int ", " c "}});
  // Here the blanks belong to the name and the comment. The type loses its blanks in both forms,
  // as it has to match a type name.
  EXPECT_EQ(plain.columns[0].COLUMN_NAME, " x ");
  EXPECT_EQ(plain.columns[0].COLUMN_COMMENT, " c ");
  EXPECT_EQ(plain.columns[0].DATA_TYPE, "int");
}

// Hive escapes the fields of column rows and table parameter values; the
// seven escapes it writes are undone, every other backslash stays.
TEST(HiveDescription, EscapedFieldsReadAsHiveHasThem) {
  // Text is read once from left to right, and the result of an escape is not read again: two
  // backslashes and an n become one backslash and an n, not a line break. A backslash at the very
  // end has nothing to escape and stays.
  for (auto [wire, text] : std::vector<std::pair<std::string, std::string>>{
           {"money \\\"gross\\\"", "money \"gross\""},
           {"a\\\\b", "a\\b"},
           {"\\b\\t\\n\\f\\r", "\b\t\n\f\r"},
           {"\\N \\u00e9 \\'", "\\N \\u00e9 \\'"},
           {"end\\", "end\\"},
           {"\\\\n", "\\n"},
           {"zürich 中", "zürich 中"},
       })
    EXPECT_EQ(UnescapeHiveField(wire), text) << wire;

  // The literals carry two layers of escaping, the one of C++ and the one on the wire. The column
  // name arrives as say \"hi\" \\x and is stored as say "hi" \x.
  Described d = Describe({
      {"# col_name", "data_type", "comment"},
      {"say \\\"hi\\\" \\\\x", "string", "money \\\"gross\\\"\\tnet"},
      {"", N, N},
      {"# Detailed Table Information", N, N},
      {"Table Parameters:", N, N},
      {"", "comment", "the \\\"main\\\" one"},
  });
  ASSERT_EQ(d.columns.size(), 1u);
  EXPECT_EQ(d.columns[0].COLUMN_NAME, "say \"hi\" \\x");
  EXPECT_EQ(d.columns[0].COLUMN_COMMENT, "money \"gross\"\tnet");
  EXPECT_EQ(d.table.TABLE_COMMENT, "the \"main\" one");
}

// An empty list and an empty text both give no keys, rather than one key with an empty name.
// Blanks around the names are dropped.
TEST(HiveDescription, BucketLists) {
  for (auto [text, want] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"[]", {}}, {"[id]", {"id"}}, {"[ a ,b]", {"a", "b"}}, {"", {}}}) {
    Described d = Describe({{"Bucket Columns:", text, N}});
    std::vector<std::string> got;
    for (const auto& k : d.keys) got.push_back(k.COLUMN_NAME);
    EXPECT_EQ(got, want) << text;
  }
}

// Without decimalV3 the precision is capped at 27 and the scale at one less than that:
// decimal(38,10) becomes (27, 10) and decimal(30,29) becomes (27, 26). A missing scale is 0 and a
// missing precision is 10. Types with no counterpart, and names in another case such as "INT",
// fall back to STRING.
TEST(HiveColumns, TypesInBothLines) {
  struct Case {
    std::string type;
    bool decimalV3;
    std::string corvane, flink;
  };
  for (const Case& c : std::vector<Case>{
           {"tinyint", false, "TINYINT", "TINYINT"},
           {"smallint", false, "SMALLINT", "SMALLINT"},
           {"int", false, "INT", "INT"},
           {"integer", false, "INT", "INT"},
           {"bigint", false, "BIGINT", "BIGINT"},
           {"float", false, "FLOAT", "FLOAT"},
           {"double", false, "DOUBLE", "DOUBLE"},
           {"boolean", false, "BOOLEAN", "BOOLEAN"},
           {"decimal(10,2)", false, "DECIMAL(10, 2)", "DECIMAL(10, 2)"},
           {"decimal(38,10)", false, "DECIMAL(27, 10)", "DECIMAL(27, 10)"},
           {"decimal(38,10)", true, "DECIMAL(38, 10)", "DECIMAL(38, 10)"},
           {"decimal(30,29)", false, "DECIMAL(27, 26)", "DECIMAL(27, 26)"},
           {"decimal(5)", false, "DECIMAL(5, 0)", "DECIMAL(5, 0)"},
           {"decimal", false, "DECIMAL(10, 0)", "DECIMAL(10, 0)"},
           {"date", false, "DATE", "DATE"},
           {"time", false, "DATETIME", "TIMESTAMP"},
           {"datetime", false, "DATETIME", "TIMESTAMP"},
           {"timestamp", false, "DATETIME", "TIMESTAMP"},
           {"char(10)", false, "STRING", "STRING"},
           {"varchar(20)", false, "STRING", "STRING"},
           {"string", false, "STRING", "STRING"},
           {"binary", false, "STRING", "STRING"},
           {"array<int>", false, "STRING", "STRING"},
           {"map<string,int>", false, "STRING", "STRING"},
           {"INT", false, "STRING", "STRING"},  // compared as it is
       }) {
    Described d = Describe({{"# col_name", "data_type", "comment"}, {"c", c.type, "a \"q\" \\ b"}});
    Column& column = d.columns.at(0);
    MappedColumn mapped = MapHiveColumn(d.table, column, {.decimalV3 = c.decimalV3});
    // The comment's quotes and backslashes are escaped again for the statement. The column is
    // nullable for each type listed, and the Flink line below carries no comment.
    EXPECT_EQ(cddl::testing::CorvaneLine(mapped),
              "  `c` " + c.corvane + " NULL  COMMENT \"a \\\"q\\\" \\\\ b\"")
        << c.type;
    EXPECT_EQ(cddl::testing::FlinkLine(mapped), "  `c` " + c.flink + " NULL") << c.type;
  }
}

// A source whose sessions are in-test connections answering from one
// script. Every statement is logged as "N: statement" (N counts the
// sessions from 0) on the board, where a test may also hold it back; an
// answer's rows, once all read, post "done statement".
class TestSource : public HiveSource {
 public:
  explicit TestSource(const Config& config) : HiveSource(config) {}
  // Closes the sessions while the board and the counter still exist. Left to the base class
  // destructor, they would close after these members were gone, and each session refers to both.
  ~TestSource() override { Destroy(); }

  // Keyed by the exact text of a statement. Each session takes a copy when it opens, so a change
  // made afterwards does not reach sessions already open.
  std::map<std::string, ScriptedResult, std::less<>> answers;
  // Called before a statement is answered, on its session's thread.
  std::function<void(ScriptedConnection& session, std::string_view sql)> beforeAnswer;
  // Fails opening the session of this number, posting "refused".
  std::optional<int> refuseSession;
  // Shared by all sessions, so its events form a single order across threads; the tests use it
  // both as a log and to make one session wait for another.
  Board board;
  // The first session: the one that lists.
  ScriptedConnection* connection = nullptr;

  // Counts attempts, a refused one included, while open() counts the sessions that exist at the
  // moment.
  int opened() const { return opened_; }
  int open() const { return open_.load(); }
  // The statements of every session, without their session numbers.
  std::vector<std::string> statements() {
    // Keeps the events that have only digits before the first ": " and drops the prefix: "0: show
    // databases" gives "show databases", while "refused" and the "done" events are passed over.
    std::vector<std::string> out;
    for (const std::string& event : board.Events()) {
      size_t colon = event.find(": ");
      if (colon != std::string::npos && colon > 0 &&
          std::all_of(event.begin(), event.begin() + static_cast<ptrdiff_t>(colon),
                      [](char c) { return c >= '0' && c <= '9'; }))
        out.push_back(event.substr(colon + 2));
    }
    return out;
  }
  // The records as read, one line each.
  std::vector<std::string> records() const {
    // Keeps the stored order, so two reads compare equal only if they filed the same records in
    // the same sequence.
    std::vector<std::string> out;
    for (const Table& t : tables_)
      out.push_back(fmt::format("table {}.{} rows {} data {} index {} created {} \"{}\"",
                                t.TABLE_SCHEMA, t.TABLE_NAME, t.TABLE_ROWS, t.DATA_LENGTH,
                                t.INDEX_LENGTH, t.CREATE_TIME.unix, t.TABLE_COMMENT));
    for (const Column& c : columns_)
      out.push_back(fmt::format("column {}.{}.{} {} {}{}", c.TABLE_SCHEMA, c.TABLE_NAME,
                                c.COLUMN_NAME, c.COLUMN_TYPE, c.COLUMN_COMMENT,
                                c.IsInPartitionKey ? " partition" : ""));
    for (const KeyColumnUsage& k : keyColumns_)
      out.push_back(fmt::format("key {}.{}.{} {} {}", k.TABLE_SCHEMA, k.TABLE_NAME, k.COLUMN_NAME,
                                k.CONSTRAINT_NAME, k.ORDINAL_POSITION));
    return out;
  }

 protected:
  std::unique_ptr<db::Connection> openConnection(const std::string&) override {
    int number = opened_++;
    // An empty optional equals no number, so without refuseSession nothing is refused. The number
    // is already used up by then.
    if (refuseSession == number) {
      board.Post("refused");
      throw Error(ErrorKind::Connect, "127.0.0.1:1: cannot open a session");
    }
    auto made = std::make_unique<Session>(*this, number);
    made->answers = answers;
    // A borrowed pointer: the source owns the session, so this is usable only while the source
    // keeps it open.
    if (connection == nullptr) connection = made.get();
    return made;
  }

 private:
  // A session that counts itself open until it goes.
  class Session : public ScriptedConnection {
   public:
    Session(TestSource& source, int number) : source_(source), number_(number) {
      ++source_.open_;
      // Posts the statement before running the test's hook, so a statement that is being held back
      // is already on the board for other sessions to see.
      beforeAnswer = [this](ScriptedConnection& self, std::string_view sql) {
        source_.board.Post(fmt::format("{}: {}", number_, sql));
        if (source_.beforeAnswer) source_.beforeAnswer(self, sql);
      };
      // Wakes a wait on the board when this session is interrupted, so that an Await given the
      // session can return false instead of waiting on.
      onInterrupt = [this] { source_.board.Poke(); };
    }
    ~Session() override { --source_.open_; }

   protected:
    std::unique_ptr<db::Rows> execute(std::string_view sql,
                                      std::span<const db::Param> args) override {
      // Wraps the scripted rows so that the end of reading, not just the start of the statement,
      // shows up on the board.
      return std::make_unique<Posting>(ScriptedConnection::execute(sql, args), source_.board,
                                       fmt::format("done {}", sql));
    }

   private:
    // The answer's rows, with an event once the last has been read.
    class Posting : public db::Rows {
     public:
      Posting(std::unique_ptr<db::Rows> rows, Board& board, std::string event)
          : rows_(std::move(rows)), board_(board), event_(std::move(event)) {
        // Copied so that the wrapper reports the same column names as the rows it forwards to.
        columns_ = rows_->Columns();
      }
      bool Next() override {
        // If this throws, as for an answer cut short, no "done" event is posted: the event stands
        // for a complete answer.
        bool more = rows_->Next();
        if (!more) board_.Post(event_);
        return more;
      }

     protected:
      std::optional<std::string_view> value(size_t i) const override { return rows_->Get(i); }

     private:
      std::unique_ptr<db::Rows> rows_;
      Board& board_;
      std::string event_;
    };

    // A reference, so a session must not outlive its source.
    TestSource& source_;
    int number_;
  };

  int opened_ = 0;  // only the read's opening turns change it
  // Atomic because sessions that run on different threads update it when they come and go.
  std::atomic<int> open_{0};
};

ScriptedResult Listing(std::vector<std::string> names) {
  ScriptedResult result{.columns = {"name"}};
  for (auto& name : names) result.rows.push_back({std::move(name)});
  return result;
}

// Puts the heading row in front, so callers list only columns. The heading counts as a row
// wherever failAfter is set.
ScriptedResult Description(std::vector<std::vector<Cell>> columns) {
  ScriptedResult result{.columns = {"col_name", "data_type", "comment"}};
  result.rows.push_back({"# col_name", "data_type", "comment"});
  for (auto& line : columns) result.rows.push_back(std::move(line));
  return result;
}

// Numbers the rules from 1 in the order given. NoSasl keeps the check of the Kerberos user name
// out of these tests.
Config Rules(std::vector<std::pair<std::string, std::string>> rules) {
  Config config;
  config.DBType = DBSourceType::Hive;
  config.DBAuthType = DBSourceAuthType::NoSasl;
  int seq = 1;
  for (auto& [database, table] : rules) {
    TableRule& rule = config.TableRules.emplace_back();
    rule.Seq = std::to_string(seq++);
    rule.DatabasePattern = database;
    rule.TablePattern = table;
    rule.SchemaPattern = ".*";  // as loaded: Hive has no schemas
  }
  return config;
}

// Listings quote a database only where its name needs it, while descriptions quote both names
// throughout; the keys must follow that to be found. The table items is listed without a
// description, so a test that picks it has to add one.
std::map<std::string, ScriptedResult, std::less<>> Catalog() {
  return {
      {"show databases", Listing({"sales", "odd-db"})},
      {"show tables from sales", Listing({"orders", "items"})},
      {"show tables from `odd-db`", Listing({"select"})},
      {"describe formatted `sales`.`orders`", Description({{"id", "int", ""}})},
      {"describe formatted `odd-db`.`select`", Description({{"k", "string", ""}})},
      {"set hive.metastore.uris", Listing({"hive.metastore.uris=thrift://meta:9083"})},
  };
}

// The statements of one session in the order sent, where TestSource::statements() covers all
// sessions.
std::vector<std::string> Statements(const ScriptedConnection& connection) {
  std::vector<std::string> out;
  for (const auto& call : connection.calls) out.push_back(call.sql);
  return out;
}

TEST(HiveBuild, EachPickedTableDescribedOnceAndNoOther) {
  // The first rule picks sales.orders; the second picks it again and adds select from odd-db. That
  // makes two descriptions, not three. The table items matches neither pattern, so it is listed
  // but not described.
  Config config = Rules({{"^sales$", "^orders$"}, {".*", "^(orders|select)$"}});
  config.DBHost = "hive-1.example";
  // One session: the statements one after another, in the order of a
  // rule-by-rule read.
  config.HiveSessions = 1;
  TestSource source(config);
  source.answers = Catalog();
  source.InitDB();
  Selection selected = cddl::testing::ReadAndSelect(source, config, kNow);
  EXPECT_EQ(source.opened(), 1);
  EXPECT_THAT(Statements(*source.connection),
              ElementsAre("show databases", "show tables from sales", "show tables from `odd-db`",
                          "describe formatted `sales`.`orders`",
                          "describe formatted `odd-db`.`select`", "set hive.metastore.uris"));
  // The later rule files the table both rules pick.
  const RuledTablesMap& map = selected.tables;
  size_t filed = 0;
  for (const auto& ruled : map) filed += ruled.Tables.size();
  // Two and not three: orders is filed under one rule only.
  EXPECT_EQ(filed, 2u);
  // The server's answer is kept whole, with the name of the setting still in front of the address.
  EXPECT_EQ(source.GetMetaStoreURI(), "hive.metastore.uris=thrift://meta:9083");
  // Outside zk mode the metastore is reached under the configured host,
  // not the address the server reports.
  EXPECT_EQ(source.MetaStoreHost(), "hive-1.example");
}

TEST(HiveBuild, ShardsMergeOnlyWhenTheirTypesAgree) {
  struct Case {
    std::string secondType;
    size_t tables;
  };
  // Both tables fall under one rule. With bigint on both sides they become one table; with int or
  // a decimal on the second they remain two, as one merged column could not stand for both types.
  for (const Case& c : std::vector<Case>{{"bigint", 1}, {"int", 2}, {"decimal(10,2)", 2}}) {
    Config config = Rules({{"^logs$", "^log_[0-9]+$"}});
    TestSource source(config);
    source.answers = Catalog();
    // Replaces the databases of the common catalog and keeps its metastore answer, which the read
    // still asks for.
    source.answers["show databases"] = Listing({"logs"});
    source.answers["show tables from logs"] = Listing({"log_1", "log_2"});
    source.answers["describe formatted `logs`.`log_1`"] = Description({{"id", "bigint", ""}});
    source.answers["describe formatted `logs`.`log_2`"] = Description({{"id", c.secondType, ""}});
    source.InitDB();
    Selection selected = cddl::testing::ReadAndSelect(source, config, kNow);
    ASSERT_EQ(selected.tables.size(), 1u);
    EXPECT_EQ(selected.tables[0].Tables.size(), c.tables) << c.secondType;
  }
}

// What each failure amounts to for a Hive run: the kind the source gives
// it, read through the kind's row of the failure table.
TEST(HiveBuild, Failures) {
  struct Case {
    const char* name;
    std::string statement;
    ScriptedResult answer;
    FailureForm form;
    std::string message;
  };
  // Three rows with the heading, of which two arrive: the heading and id. The failure comes in
  // place of x, after some of the answer has already been read.
  ScriptedResult cutDescription = Description({{"id", "int", ""}, {"x", "int", ""}});
  cutDescription.failAfter = 2;
  ScriptedResult cutListing = Listing({"orders", "items"});
  cutListing.failAfter = 1;
  // The statement itself fails here, unlike the cut answers, which start well and break while
  // being read.
  ScriptedResult failedListing{.error = "Error while executing query: no metastore"};
  constexpr FailureForm kLogLine = FailureForm::LogLine;
  constexpr FailureForm kPanic = FailureForm::Panic;
  // The form depends on the statement that failed, not on the message: the same lost connection
  // ends the run with a log line during a description and with a panic during a table listing. An
  // empty metastore address and no answer at all are both refused, and the message quotes what the
  // server gave.
  for (const Case& c : std::vector<Case>{
           {"a description cut short ends the run", "describe formatted `sales`.`orders`",
            cutDescription, kLogLine, "Lost connection to server during query"},
           {"a listing cut short panics", "show tables from sales", cutListing, kPanic,
            "Lost connection to server during query"},
           {"a listing that fails ends the run", "show databases", failedListing, kLogLine,
            "Error while executing query: no metastore"},
           {"a metastore answer cut short ends the run", "set hive.metastore.uris",
            ScriptedResult{.columns = {"set"}, .rows = {{"x"}}, .failAfter = 0}, kLogLine,
            "Lost connection to server during query"},
           {"an embedded metastore", "set hive.metastore.uris",
            Listing({"hive.metastore.uris="}), kPanic,
            "the Hive server reports no remote metastore (set hive.metastore.uris gave "
            "\"hive.metastore.uris=\"); external tables need one: configure "
            "hive.metastore.uris on the server"},
           {"no metastore answer", "set hive.metastore.uris", Listing({}), kPanic,
            "the Hive server reports no remote metastore (set hive.metastore.uris gave \"\"); "
            "external tables need one: configure hive.metastore.uris on the server"},
       }) {
    Config config = Rules({{"^sales$", "^orders$"}});
    TestSource source(config);
    source.answers = Catalog();
    source.answers[c.statement] = c.answer;
    source.InitDB();
    // Caught by hand because both the kind and the message are checked; the line after the call
    // fails the test if nothing is thrown.
    try {
      cddl::testing::ReadAndSelect(source, config, kNow);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& error) {
      EXPECT_EQ(ReportFor(DBSourceType::Hive, error.Kind()).form, c.form) << c.name;
      EXPECT_EQ(std::string(error.what()), c.message) << c.name;
    }
  }
}

TEST(HiveBuild, NothingPicked) {
  Config config = Rules({{"^nowhere$", ".*"}});
  TestSource source(config);
  source.answers = Catalog();
  source.InitDB();
  // The message is compared inside and the error is then thrown again, so that EXPECT_THROW can
  // check its type.
  EXPECT_THROW(
      {
        try {
          cddl::testing::ReadAndSelect(source, config, kNow);
        } catch (const Error& error) {
          EXPECT_STREQ(error.what(), "No matching table columns found.");
          throw;
        }
      },
      Error);
  // With no table picked, not one description may have been requested.
  for (const std::string& sql : Statements(*source.connection))
    EXPECT_FALSE(sql.starts_with("describe")) << sql;
}

// Eight tables in two databases, each description its own (columns,
// partition, buckets, statistics, creation time, comment), and a database
// no rule below names, which has no listing to give.
std::map<std::string, ScriptedResult, std::less<>> Warehouse() {
  // Starts from the common catalog for its metastore answer; the database list is replaced further
  // down.
  auto answers = Catalog();
  std::vector<std::string> wa, wb;
  for (int i = 0; i < 8; ++i) {
    // Even numbers go to wa and odd ones to wb, so neighbouring tables lie in different databases
    // and a mix-up between sessions shows in the records.
    std::string database = i % 2 == 0 ? "wa" : "wb";
    std::string name = fmt::format("t{}", i);
    (i % 2 == 0 ? wa : wb).push_back(name);
    ScriptedResult d = Description({{fmt::format("c{}", i), i % 3 == 0 ? "string" : "int",
                                     fmt::format("col \\\"{}\\\"", i)},
                                    {"x", fmt::format("decimal({},2)", 10 + i), ""}});
    // Only t0 and t4 have a partition column.
    if (i % 4 == 0)
      for (std::vector<Cell> line : std::vector<std::vector<Cell>>{
               {"", N, N}, {"# Partition Information", N, N},
               {"# col_name", "data_type", "comment"}, {"", N, N}, {"dt", "string", "day"}})
        d.rows.push_back(line);
    // The statistics and dates follow the number: t3 was created on 4 March and has 30 rows.
    // Buckets exist for t0, t3 and t6.
    for (std::vector<Cell> line : std::vector<std::vector<Cell>>{
             {"", N, N},
             {"# Detailed Table Information", N, N},
             {"CreateTime:", fmt::format("Thu Mar {} 09:07:03 UTC 2020", 1 + i), N},
             {"Table Parameters:", N, N},
             {"", "comment", fmt::format("table {}", i)},
             {"", "numRows", std::to_string(i * 10)},
             {"", N, N},
             {"Bucket Columns:", i % 3 == 0 ? "[x]" : "[]", N}})
      d.rows.push_back(line);
    answers[fmt::format("describe formatted `{}`.`{}`", database, name)] = d;
  }
  // "unread" stands between the two others, so skipping it must not disturb the order of what
  // follows.
  answers["show databases"] = Listing({"wa", "unread", "wb"});
  answers["show tables from wa"] = Listing(wa);
  answers["show tables from wb"] = Listing(wb);
  return answers;
}

// The rules of the warehouse: all of wa, then what the second rule adds
// of wb (it picks wa's tables too, which are described once).
Config WarehouseRules(int64_t sessions) {
  // The first rule picks t0, t2, t4 and t6. The second adds t1, t3, t5 and t7, which gives the
  // order listed in kWarehouseOrder.
  Config config = Rules({{"^wa$", ".*"}, {"^w[ab]$", "^t[0-9]$"}});
  config.HiveSessions = sessions;
  return config;
}

// The descriptions in the order of a one-session read.
const std::vector<std::string> kWarehouseOrder{
    "describe formatted `wa`.`t0`", "describe formatted `wa`.`t2`",
    "describe formatted `wa`.`t4`", "describe formatted `wa`.`t6`",
    "describe formatted `wb`.`t1`", "describe formatted `wb`.`t3`",
    "describe formatted `wb`.`t5`", "describe formatted `wb`.`t7`"};

// A statement that is not one of the descriptions gives 8, the length of the list. Callers have to
// compare the result with the length before using it as an index.
size_t Position(std::string_view sql) {
  return static_cast<size_t>(std::find(kWarehouseOrder.begin(), kWarehouseOrder.end(), sql) -
                             kWarehouseOrder.begin());
}

TEST(HiveBuild, SideBySideTheRecordsOfOneSession) {
  Config one = WarehouseRules(1);
  TestSource alone(one);
  alone.answers = Warehouse();
  alone.InitDB();
  cddl::testing::ReadAndSelect(alone, one, kNow);
  EXPECT_EQ(alone.opened(), 1);
  std::vector<std::string> want{"show databases", "show tables from wa", "show tables from wb"};
  want.insert(want.end(), kWarehouseOrder.begin(), kWarehouseOrder.end());
  want.push_back("set hive.metastore.uris");
  EXPECT_EQ(alone.statements(), want);
  // Eight tables, two plain columns each, the partition columns of t0 and t4, and the bucket keys
  // of t0, t3 and t6: 29 records.
  ASSERT_EQ(alone.records().size(), 8u + 8 * 2 + 2 + 3);

  // However many sessions, the records of the one session; the answers
  // may come in any order.
  for (int64_t sessions : {2, 3, 8}) {
    Config config = WarehouseRules(sessions);
    TestSource source(config);
    source.answers = Warehouse();
    // Done for eight sessions only: the chain of waits needs all eight descriptions running at
    // once and would never finish with fewer.
    if (sessions == 8)
      // Eight sessions at once, the answers last to first: each
      // description waits for the next one's.
      source.beforeAnswer = [&source](ScriptedConnection& session, std::string_view sql) {
        size_t at = Position(sql);
        // The last description has no successor and answers at once, which releases the seventh,
        // and so on back to the first. Listings have position 8 and do not wait either.
        if (at + 1 < kWarehouseOrder.size())
          source.board.Await("done " + kWarehouseOrder[at + 1], &session);
      };
    source.InitDB();
    cddl::testing::ReadAndSelect(source, config, kNow);
    EXPECT_EQ(source.records(), alone.records()) << sessions << " sessions";
    // An upper bound, because a fast read may be through before it needs every session it is
    // allowed.
    EXPECT_LE(source.opened(), sessions);
    std::vector<std::string> statements = source.statements();
    EXPECT_THAT(statements, ::testing::UnorderedElementsAreArray(want)) << sessions;
    // The metastore is asked about after all the descriptions, however many sessions shared them.
    EXPECT_EQ(statements.back(), "set hive.metastore.uris");
    EXPECT_EQ(source.open(), 1);  // the one the source keeps
    if (sessions == 8) {
      EXPECT_EQ(source.opened(), 8);
      std::vector<std::string> done;
      for (const std::string& event : source.board.Events())
        if (event.starts_with("done describe")) done.push_back(event.substr(5));
      // Proves that the answers really came in reverse; without it the equal records above could
      // be the result of a read that happened to run in order. The substr removes "done ".
      EXPECT_EQ(done, std::vector<std::string>(kWarehouseOrder.rbegin(), kWarehouseOrder.rend()));
    }
  }
}

// Whatever order sessions fail in, the run ends with the failure a
// one-session read meets first, every session closed.
TEST(HiveBuild, AFailureOnAnySessionEndsTheRead) {
  struct Case {
    const char* name;
    // Sets up the source after its answers are filled in and before InitDB, since sessions copy
    // the answers when they open.
    std::function<void(TestSource&)> arrange;
    std::string message;
    ErrorKind kind;
  };
  const std::string second = kWarehouseOrder[1], third = kWarehouseOrder[2];
  for (const Case& c : std::vector<Case>{
           {"a later description fails first; the earlier one's failure wins",
            [&](TestSource& source) {
              source.answers[second].error = "Error while executing query: second";
              source.answers[third].error = "Error while executing query: third";
              // Forces the order of events. The fourth description posts that it has started and
              // waits; the third sees that and fails; the read interrupts the fourth, which posts
              // "interrupted"; only then does the second fail. The second's error must still win
              // because it comes earlier in the reading order.
              source.beforeAnswer = [&source](ScriptedConnection& session, std::string_view sql) {
                size_t at = Position(sql);
                // The fourth runs until the third's failure interrupts it;
                // only then does the second fail.
                if (at == 3) {
                  source.board.Post("fourth started");
                  if (!source.board.Await("never", &session)) source.board.Post("interrupted");
                }
                if (at == 2) source.board.Await("fourth started");
                if (at == 1) source.board.Await("interrupted");
              };
            },
            "Error while executing query: second", ErrorKind::Statement},
           {"a description cut short interrupts the later ones",
            [&](TestSource& source) {
              // Only the heading row arrives before the connection is lost.
              source.answers[second].failAfter = 1;
              source.beforeAnswer = [&source](ScriptedConnection& session, std::string_view sql) {
                size_t at = Position(sql);
                // Nothing posts "never", so these descriptions can end only by being interrupted.
                // If the read did not interrupt them, the test would hang.
                if (at >= 2 && at < kWarehouseOrder.size()) source.board.Await("never", &session);
              };
            },
            "Lost connection to server during query", ErrorKind::Statement},
           {"a session that cannot open is a failure to connect",
            [&](TestSource& source) {
              // The first description waits, so that the read opens more.
              source.refuseSession = 1;
              source.beforeAnswer = [&source](ScriptedConnection&, std::string_view sql) {
                if (Position(sql) == 0) source.board.Await("refused");
              };
            },
            "127.0.0.1:1: cannot open a session", ErrorKind::Connect},
       }) {
    Config config = WarehouseRules(8);
    TestSource source(config);
    source.answers = Warehouse();
    c.arrange(source);
    source.InitDB();
    try {
      // Build is called directly because the failure has to come from reading, before there is
      // anything to select.
      source.Build(kNow);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.name;
      EXPECT_EQ(error.Kind(), c.kind) << c.name;
      EXPECT_EQ(ReportFor(DBSourceType::Hive, error.Kind()).form, FailureForm::LogLine) << c.name;
    }
    // The listing session must be closed too; after a successful read one session stays open.
    EXPECT_EQ(source.open(), 0) << c.name;
    // The question about the metastore comes last, so a failed read must not have reached it.
    for (const std::string& sql : source.statements())
      EXPECT_NE(sql, "set hive.metastore.uris") << c.name;
  }
}

// Only the databases a rule names are listed; a snapshot says which, and
// a replay whose rules need another refuses.
TEST(HiveBuild, SnapshotsKnowTheDatabasesListedAndRead) {
  const std::string path = ::testing::TempDir() + "hive_databases_snapshot.json";
  Config config = WarehouseRules(8);
  config.DumpCatalogPath = path;
  TestSource live(config);
  live.answers = Warehouse();
  live.InitDB();
  // Called before the read, while WriteSnapshot follows it, when there are records to write.
  live.SnapshotTo(path);
  cddl::testing::ReadAndSelect(live, config, kNow);
  live.WriteSnapshot();
  CatalogSnapshot snapshot = ReadCatalogSnapshot(path, DBSourceType::Hive);
  ASSERT_TRUE(snapshot.databases.has_value());
  // Both lists are needed: listed holds every database the server named, and read only those whose
  // tables were asked for. The difference is what lets a replay notice that it lacks data.
  EXPECT_THAT(snapshot.databases->listed, ElementsAre("wa", "unread", "wb"));
  EXPECT_THAT(snapshot.databases->read, ElementsAre("wa", "wb"));

  Config same = WarehouseRules(8);
  TestSource replay(same);
  // Needs neither scripted answers nor InitDB, because the records come from the file alone.
  replay.BuildFromSnapshot(ReadCatalogSnapshot(path, DBSourceType::Hive));
  EXPECT_EQ(replay.records(), live.records());

  // "unread" is in the snapshot's list but was not read, so the replay must refuse instead of
  // behaving as if the database had no tables.
  Config wider = Rules({{"^wa$", ".*"}, {"^unread$", ".*"}});
  wider.FromCatalogPath = path;
  TestSource refused(wider);
  EXPECT_EQ(ErrorOf([&] {
              refused.BuildFromSnapshot(ReadCatalogSnapshot(path, DBSourceType::Hive));
            }),
            "catalog snapshot " + path +
                ": the rules select tables in database \"unread\", which the server listed but "
                "the snapshot did not read: take a new snapshot (-dump_catalog) with these rules");
  std::remove(path.c_str());
}

// Thrown by InitDB, with the kind of a connection failure. The user "hive" has no slash and so
// names no host; the message builds its example from that user and the configured host.
TEST(HiveStart, KerberosUserWithoutHost) {
  Config config = Rules({});
  config.DBAuthType = DBSourceAuthType::Kerberos;
  config.DBUser = "hive";
  config.DBHost = "db1.example.com";
  TestSource source(config);
  try {
    source.InitDB();
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::Connect);
    EXPECT_STREQ(error.what(),
                 "the kerberos user \"hive\" names no service principal: write it as "
                 "service/host, for example hive/db1.example.com");
  }
}

TEST(HiveListings, ContractOperations) {
  Config config = Rules({});
  TestSource source(config);
  source.answers = Catalog();
  // The key has to match the statement Sample builds, including the limit taken from its last
  // argument.
  source.answers["SELECT * FROM `odd-db`.`select` limit 2"] =
      ScriptedResult{.columns = {"k", "v"}, .rows = {{"1", N}, {"2", "b"}}};
  source.InitDB();
  EXPECT_THAT(source.Databases(), ElementsAre("sales", "odd-db"));
  // The second argument is a schema, which Hive does not have: it changes nothing here or in
  // Sample, and the list of schemas is empty.
  EXPECT_THAT(source.Tables("sales", "ignored"), ElementsAre("orders", "items"));
  EXPECT_TRUE(source.Schemas("sales").empty());
  std::vector<SampleRow> rows = source.Sample("odd-db", "ignored", "select", 2);
  ASSERT_EQ(rows.size(), 2u);
  // A null cell stays null in the sample and does not become an empty string.
  EXPECT_EQ(rows[0].at("v"), std::nullopt);
  EXPECT_EQ(rows[1].at("v"), "b");
  // The database name fills both catalog and schema, as in the records of a full read.
  std::vector<Table> tables = source.getTables({"odd-db"});
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].TABLE_CATALOG, "odd-db");
  EXPECT_EQ(tables[0].TABLE_SCHEMA, "odd-db");
  EXPECT_EQ(tables[0].TABLE_NAME, "select");
}

}  // namespace
}  // namespace cddl
