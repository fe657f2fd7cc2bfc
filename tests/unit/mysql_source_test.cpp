// MySQLSource's catalog reading, against an in-test connection that answers
// the three catalog statements.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "common/error.h"
#include "map/mysql.h"
#include "render/columns.h"
#include "scripted_connection.h"
#include "selected.h"
#include "source/mysql.h"
#include "error_of.h"

namespace cddl {
namespace {

// The run's current time, fixed.
const Time kNow = Time::Local(1700000000);

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Key;
using ::testing::Not;
using testing::Board;
using testing::Cell;
using testing::ScriptedConnection;
using testing::ScriptedResult;

// The scripted connection looks up its answers by the full statement text, so these constants must
// match what the source sends to the letter. They are the forms without a database filter, used
// when the rules name each database the server lists.
constexpr const char* kTables =
    "SELECT * FROM information_schema.tables WHERE TABLE_TYPE in (?, ?) ORDER BY "
    "TABLE_SCHEMA asc, TABLE_NAME asc";
constexpr const char* kColumns =
    "SELECT * FROM information_schema.columns ORDER BY ORDINAL_POSITION asc";
constexpr const char* kKeys =
    "SELECT * FROM information_schema.key_column_usage WHERE REFERENCED_TABLE_NAME IS NULL "
    "ORDER BY TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, ORDINAL_POSITION";
constexpr const char* kDatabases = "SHOW DATABASES";

// Every connection, the first and those the parallel read opens, answers
// from the same script and logs "N: statement" on the board (N counts the
// connections from 0).
class TestSource : public MySQLSource {
 public:
  // The base class starts without a connection, and the first one is made in the body, once the
  // script, the board and the call log it uses are initialised. Both references must outlive the
  // source. The raw pointer kept here stays valid as long as `db` owns the connection.
  TestSource(Config& config, const ScriptedConnection& script, bool mariaDB, Board& board)
      : MySQLSource(config, nullptr, mariaDB), script_(script), board_(board) {
    auto first = Connect();
    connection_ = first.get();
    db = std::move(first);
  }
  const std::deque<Table>& tables() const { return tables_; }
  const std::deque<Column>& columns() const { return columns_; }
  const std::deque<KeyColumnUsage>& keys() const { return keyColumns_; }
  // The first connection, which the source keeps after Build.
  ScriptedConnection& first() { return *connection_; }
  int opened() const { return opened_; }
  // Returns a copy made under the lock, since connections on other threads may still be adding
  // calls.
  std::vector<std::pair<int, ScriptedConnection::Call>> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 protected:
  std::unique_ptr<db::Connection> openConnection(const std::string& database) override {
    // The parallel read asks for further connections without naming a database, because the
    // catalog statements name theirs.
    EXPECT_EQ(database, "");
    return Connect();
  }

 private:
  std::unique_ptr<ScriptedConnection> Connect() {
    auto connection = std::make_unique<ScriptedConnection>();
    // Each connection gets its own copy of the answers, so a hook that changes them during a
    // statement affects that connection alone. Changes to the script after this point are not
    // seen.
    connection->answers = script_.answers;
    int number = opened_++;
    // Logs the call first and runs the script's hook last, because that hook may block or throw
    // and the call must be on record either way.
    connection->beforeAnswer = [this, number](ScriptedConnection& self, std::string_view sql) {
      {
        // The inner block releases the lock before the hook runs. A hook that waits for other
        // statements would otherwise keep them from logging, and the test would hang.
        std::lock_guard lock(mutex_);
        calls_.emplace_back(number, self.calls.back());
      }
      board_.Post(fmt::format("{}: {}", number, sql));
      if (script_.beforeAnswer) script_.beforeAnswer(self, sql);
    };
    // Wakes whoever waits on the board, so that a wait tied to this connection can notice the
    // interrupt.
    connection->onInterrupt = [this] { board_.Poke(); };
    return connection;
  }

  const ScriptedConnection& script_;
  Board& board_;
  ScriptedConnection* connection_ = nullptr;
  int opened_ = 0;  // only the read's opening turns change it
  // Guards calls_, which the connections fill from several threads.
  std::mutex mutex_;
  std::vector<std::pair<int, ScriptedConnection::Call>> calls_;
};

// A small catalog as a MariaDB server answers it: upper-case labels, the
// catalog "def", columns of two tables interleaved by ordinal position.
ScriptedResult Tables() {
  // EXTRA_COLUMN stands for a column the source does not know and has to pass over. The items row
  // has no creation time, which must become a zero time and not an error.
  return {{"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE", "ENGINE",
           "DATA_LENGTH", "CREATE_TIME", "TABLE_COMMENT", "EXTRA_COLUMN"},
          {{"def", "crm", "users", "BASE TABLE", "InnoDB", "16384",
            "2024-03-04 05:06:07", "people", "x"},
           {"def", "shop", "items", "BASE TABLE", "InnoDB", "32768", std::nullopt, "", "x"},
           {"def", "shop", "orders", "BASE TABLE", "InnoDB", "16384",
            "2024-03-04 05:06:07", "", std::nullopt}}};
}

ScriptedResult Columns() {
  std::vector<std::string> names{"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME",
                                 "COLUMN_NAME", "ORDINAL_POSITION", "COLUMN_DEFAULT",
                                 "IS_NULLABLE", "DATA_TYPE", "COLUMN_TYPE"};
  // The schema follows from the table: crm for users, shop for the other two. One type text serves
  // as both DATA_TYPE and COLUMN_TYPE.
  auto row = [](std::string table, std::string name, std::string position,
                Cell def, std::string type) {
    std::string schema = table == "users" ? "crm" : "shop";
    return std::vector<Cell>{"def", schema, table, name, position, def, "YES", type, type};
  };
  // The defaults are spelled as MariaDB shows them, with quoted literals and the word NULL. A
  // source told that it reads from MySQL leaves them alone; one told that it reads from MariaDB
  // rewrites them.
  return {names,
          {row("orders", "id", "1", std::nullopt, "int"),
           row("items", "sku", "1", "'a''b'", "varchar"),
           row("users", "uid", "1", "NULL", "int"),
           row("orders", "note", "2", "''", "varchar"),
           row("items", "qty", "2", "0", "int"),
           row("orders", "at", "3", "current_timestamp()", "datetime")}};
}

// Covers a primary and a unique key on orders and a primary key on items; users has none.
ScriptedResult Keys() {
  return {{"CONSTRAINT_NAME", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME",
           "ORDINAL_POSITION", "TABLE_CATALOG"},
          {{"PRIMARY", "shop", "orders", "id", "1", "def"},
           {"uk_note", "shop", "orders", "note", "1", "def"},
           {"PRIMARY", "shop", "items", "sku", "1", "def"}}};
}

class MySQLSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Applies to all connections, hence the reset in TearDown before report_ goes away.
    db::Connection::SetReportStream(&report_);
    TableRule& rule = config_.TableRules.emplace_back();
    rule.Seq = "1";
    // Anchored at both ends, so the crm table in the scripted answers is read but not selected.
    rule.DatabasePattern = "^shop$";
    rule.SchemaPattern = ".*";  // as loaded: MySQL has no schemas
    rule.TablePattern = ".*";
  }
  void TearDown() override { db::Connection::SetReportStream(nullptr); }

  // A source whose connections answer the full catalog, then `change`.
  TestSource& Source(bool mariaDB = false,
                     const std::function<void(ScriptedConnection&)>& change = {}) {
    // The old source goes first, because it holds references to the board and the script that are
    // replaced next. References from an earlier call of Source are invalid from here on.
    source_.reset();
    board_ = std::make_unique<Board>();
    script_ = std::make_unique<ScriptedConnection>();
    // Every database the server lists is one the rule names: read whole.
    script_->answers[kDatabases] = {{"Database"}, {{"shop"}}};
    script_->answers[kTables] = Tables();
    script_->answers[kColumns] = Columns();
    script_->answers[kKeys] = Keys();
    // Has to run before the source is built, since each connection copies the answers when it is
    // made.
    if (change) change(*script_);
    source_ = std::make_unique<TestSource>(config_, *script_, mariaDB, *board_);
    // The previous pointer died with the old source, so it is taken anew each time.
    connection_ = &source_->first();
    return *source_;
  }

  std::string BuildError(TestSource& source) {
    // Runs the read and the selection, as some failures, such as a rule that matches no table,
    // arise after the catalog has been read without error.
    return ErrorOf([&] { testing::ReadAndSelect(source, config_, kNow); });
  }

  Config config_;
  std::ostringstream report_;
  // Members are destroyed in reverse order of declaration, so the source, declared last, goes
  // before the script and the board it refers to.
  std::unique_ptr<Board> board_;
  std::unique_ptr<ScriptedConnection> script_;
  ScriptedConnection* connection_ = nullptr;
  std::unique_ptr<TestSource> source_;
};

TEST_F(MySQLSourceTest, ReadsTheCatalogInThreeStatements) {
  TestSource& source = Source();
  Selection selected = testing::ReadAndSelect(source, config_, kNow);

  // One statement each, on the first connection and on at most two more:
  // never more than the pool's three. (Statements this quick may all run
  // on the first; TheThreeStatementsRunAtOnce shows them side by side.)
  auto calls = source.calls();
  // The database listing and the three catalog statements.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].second.sql, kDatabases);
  // Keyed by statement, because the order in which the parallel statements are logged is not
  // fixed.
  std::map<std::string, std::pair<int, std::vector<db::Param>>> bySql;
  std::set<int> connections;
  for (const auto& [number, call] : calls) {
    bySql[call.sql] = {number, call.args};
    connections.insert(number);
  }
  // The map sorts by text, which puts columns before key_column_usage before tables, and "SHOW"
  // after "SELECT".
  EXPECT_THAT(bySql, ElementsAre(Key(kColumns), Key(kKeys), Key(kTables), Key(kDatabases)));
  EXPECT_EQ(bySql[kTables].second,
            (std::vector<db::Param>{std::string("BASE TABLE"), std::string("SYSTEM VERSIONED")}));
  EXPECT_TRUE(bySql[kColumns].second.empty());
  EXPECT_THAT(connections, ::testing::IsSubsetOf(std::set<int>{0, 1, 2}));
  EXPECT_LE(source.opened(), 3);

  // The database is the catalog and the schema at once.
  EXPECT_EQ(source.tables().size(), 3u);
  EXPECT_EQ(source.columns().size(), 6u);
  EXPECT_EQ(source.keys().size(), 3u);
  // The server answers "def" as the catalog of each row; the source has to replace it with the
  // schema, because later matching goes by catalog and schema together.
  for (const Table& t : source.tables()) EXPECT_EQ(t.TABLE_CATALOG, t.TABLE_SCHEMA);
  for (const Column& c : source.columns()) EXPECT_EQ(c.TABLE_CATALOG, c.TABLE_SCHEMA);
  for (const KeyColumnUsage& k : source.keys()) EXPECT_EQ(k.TABLE_CATALOG, k.TABLE_SCHEMA);

  // The crm table is there although no rule selects it: the listing held shop alone, which the
  // rule names, so the statements went out without a filter.
  const Table& users = source.tables()[0];
  EXPECT_EQ(users.TABLE_NAME, "users");
  EXPECT_EQ(users.DATA_LENGTH, 16384u);
  EXPECT_EQ(users.TABLE_COMMENT, "people");
  EXPECT_EQ(users.CREATE_TIME, Time::FromLocalCivil({2024, 3, 4, 5, 6, 7}));
  // The items row, whose creation time is NULL in the answer.
  EXPECT_TRUE(source.tables()[1].CREATE_TIME.IsZero());

  // The rule selects shop's two tables, each with its columns in ordinal
  // order and its keys split into primary and other.
  const RuledTablesMap& ruled = selected.tables;
  ASSERT_EQ(ruled.size(), 1u);
  ASSERT_EQ(ruled[0].Tables.size(), 2u);
  const TableColumns& items = ruled[0].Tables[0];
  const TableColumns& orders = ruled[0].Tables[1];
  EXPECT_EQ(items.Table->TABLE_NAME, "items");
  EXPECT_EQ(orders.Table->TABLE_NAME, "orders");
  std::vector<std::string> names;
  for (const Column* c : orders.Columns) names.push_back(c->COLUMN_NAME);
  // The answer mixes the columns of three tables by position; grouping them by table must keep the
  // order within each.
  EXPECT_EQ(names, (std::vector<std::string>{"id", "note", "at"}));
  ASSERT_EQ(orders.PrimaryKCU.size(), 1u);
  EXPECT_EQ(orders.PrimaryKCU[0]->COLUMN_NAME, "id");
  ASSERT_EQ(orders.UniqueKCU.size(), 1u);
  EXPECT_EQ(orders.UniqueKCU[0]->CONSTRAINT_NAME, "uk_note");
}

TEST_F(MySQLSourceTest, DefaultsStayAsReadFromMySQL) {
  TestSource& source = Source(/*mariaDB=*/false);
  source.Build(kNow);
  std::vector<std::optional<std::string>> defaults;
  for (const Column& c : source.columns()) defaults.push_back(c.COLUMN_DEFAULT);
  // Without the MariaDB flag even the text NULL stays a default of four letters, apart from the
  // missing default of the first column.
  EXPECT_EQ(defaults, (std::vector<std::optional<std::string>>{
                          std::nullopt, "'a''b'", "NULL", "''", "0", "current_timestamp()"}));
}

TEST_F(MySQLSourceTest, MariaDBDefaultsAreNormalised) {
  TestSource& source = Source(/*mariaDB=*/true);
  source.Build(kNow);
  std::vector<std::optional<std::string>> defaults;
  for (const Column& c : source.columns()) defaults.push_back(c.COLUMN_DEFAULT);
  // Quotes are removed and doubled quotes made single, the word NULL becomes no default, and the
  // function call takes MySQL's spelling. The plain number needs no change.
  EXPECT_EQ(defaults, (std::vector<std::optional<std::string>>{
                          std::nullopt, "a'b", std::nullopt, "", "0", "CURRENT_TIMESTAMP"}));
}

TEST_F(MySQLSourceTest, FailuresAndEmptyResults) {
  struct Case {
    const char* name;
    std::function<void(ScriptedConnection&)> change;
    std::string expected;
  };
  // A failed statement gives the step's text, a colon and the server's error; an empty answer
  // gives the step's text alone. With failAfter set to 2 the error comes after two rows, and the
  // rows already read must not pass for a full result.
  const Case cases[] = {
      {"tables fail",
       [](ScriptedConnection& c) { c.answers[kTables].error = "Access denied to tables"; },
       "Failed to get rows from information_schema.tables.: Access denied to tables"},
      {"no table",
       [](ScriptedConnection& c) { c.answers[kTables].rows.clear(); },
       "Failed to get rows from information_schema.tables."},
      {"columns fail",
       [](ScriptedConnection& c) { c.answers[kColumns].error = "Query execution was interrupted"; },
       "Failed to get rows from information_schema.columns.: Query execution was interrupted"},
      {"columns break mid-result",
       [](ScriptedConnection& c) { c.answers[kColumns].failAfter = 2; },
       "Failed to get rows from information_schema.columns.: Lost connection to server during query"},
      {"no column",
       [](ScriptedConnection& c) { c.answers[kColumns].rows.clear(); },
       "Failed to get rows from information_schema.columns."},
      {"key columns fail",
       [](ScriptedConnection& c) { c.answers[kKeys].error = "gone away"; },
       "Failed to get rows from information_schema.key_column_usage.: gone away"},
      {"no rule matches",
       [](ScriptedConnection& c) {
         // Index 1 is TABLE_SCHEMA, so the tables are read as usual but the rule for shop finds
         // none of them.
         for (auto& row : c.answers[kTables].rows) row[1] = "elsewhere";
       },
       "No matching table columns found."},
  };
  for (const Case& c : cases) {
    TestSource& source = Source(false, c.change);
    EXPECT_EQ(BuildError(source), c.expected) << c.name;
  }
}

// Only the databases a rule names are read, the three statements limited
// to them; none named ends the run before any statement of the catalog.
TEST_F(MySQLSourceTest, ReadsOnlyTheDatabasesTheRulesName) {
  TableRule& second = config_.TableRules.emplace_back();
  second.Seq = "2";
  second.DatabasePattern = "^cr";
  second.TablePattern = ".*";
  TestSource& source = Source(false, [](ScriptedConnection& c) {
    // Four databases are listed and the rules name two, so a filter is needed and its statements
    // carry two placeholders, one for each name.
    c.answers[kDatabases].rows = {{"crm"}, {"information_schema"}, {"shop"}, {"other"}};
    c.answers["SELECT * FROM information_schema.tables WHERE TABLE_TYPE in (?, ?) and "
              "TABLE_SCHEMA in (?, ?) ORDER BY TABLE_SCHEMA asc, TABLE_NAME asc"] = Tables();
    c.answers["SELECT * FROM information_schema.columns WHERE TABLE_SCHEMA in (?, ?) "
              "ORDER BY ORDINAL_POSITION asc"] = Columns();
    c.answers["SELECT * FROM information_schema.key_column_usage WHERE "
              "REFERENCED_TABLE_NAME IS NULL and TABLE_SCHEMA in (?, ?) ORDER BY TABLE_SCHEMA, "
              "TABLE_NAME, CONSTRAINT_NAME, ORDINAL_POSITION"] = Keys();
  });
  Selection selected = testing::ReadAndSelect(source, config_, kNow);
  const std::vector<db::Param> names{std::string("crm"), std::string("shop")};
  auto calls = source.calls();
  ASSERT_EQ(calls.size(), 4u);
  for (const auto& [number, call] : calls) {
    if (call.sql == kDatabases) continue;
    ASSERT_GE(call.args.size(), 2u) << call.sql;
    // The tables statement binds its two table types first, so the names are compared from the end
    // of the arguments, where they stand in all three statements.
    EXPECT_EQ(std::vector<db::Param>(call.args.end() - 2, call.args.end()), names) << call.sql;
  }
  EXPECT_EQ(selected.tables.size(), 2u);

  // Back to the one rule for shop, which the next listing does not contain. Building the second
  // source destroys the first, so `source` must not be used below.
  config_.TableRules.pop_back();
  TestSource& none = Source(false, [](ScriptedConnection& c) {
    c.answers[kDatabases].rows = {{"crm"}, {"other"}};
  });
  EXPECT_EQ(BuildError(none), "No matching table columns found.");
  // The listing is the single call, which shows that the run ended before the catalog was touched.
  ASSERT_EQ(none.calls().size(), 1u);
  EXPECT_EQ(none.calls()[0].second.sql, kDatabases);
}

TEST_F(MySQLSourceTest, NoKeyColumnsIsNoError) {
  // Unlike tables and columns, an empty answer here is legitimate: a server may hold tables
  // without a key. They are still selected, with both key lists empty.
  TestSource& source = Source(false, [](ScriptedConnection& c) { c.answers[kKeys].rows.clear(); });
  Selection selected = testing::ReadAndSelect(source, config_, kNow);
  for (const TableColumns& table : selected.tables[0].Tables) {
    EXPECT_TRUE(table.PrimaryKCU.empty());
    EXPECT_TRUE(table.UniqueKCU.empty());
  }
}

TEST_F(MySQLSourceTest, DatabasesTablesSchemasAndSample) {
  TestSource& source = Source(false, [](ScriptedConnection& c) {
    c.answers["SHOW DATABASES"] = {{"Database"}, {{"information_schema"}, {"shop"}}};
    c.answers["SELECT TABLE_NAME FROM information_schema.tables WHERE TABLE_SCHEMA=?"] =
        {{"TABLE_NAME"}, {{"items"}, {"orders"}}};
    // A backtick inside a name is doubled when the name is quoted. With the names passed below,
    // the statement matches this text only if both are escaped.
    c.answers["SELECT * FROM `sh``op`.`or``ders` LIMIT 2"] =
        {{"id", "note"}, {{"1", std::nullopt}, {"2", ""}}};
  });
  EXPECT_EQ(source.Databases(), (std::vector<std::string>{"information_schema", "shop"}));
  EXPECT_TRUE(source.Schemas("shop").empty());
  EXPECT_EQ(source.Tables("shop", "ignored"), (std::vector<std::string>{"items", "orders"}));
  // The second argument of Tables is not bound, as a MySQL database has no schemas beneath it.
  EXPECT_EQ(connection_->calls.back().args, (std::vector<db::Param>{std::string("shop")}));

  std::vector<SampleRow> rows = source.Sample("sh`op", "ignored", "or`ders", 2);
  ASSERT_EQ(rows.size(), 2u);
  // Values are paired with their labels in column order, and NULL stays apart from the empty text
  // in the next row.
  EXPECT_EQ(rows[0], (SampleRow{{"id", "1"}, {"note", std::nullopt}}));
  EXPECT_EQ(rows[1], (SampleRow{{"id", "2"}, {"note", ""}}));
}

// The three statements run at once: each waits here until all three have
// been sent, which a read one statement after the other never gets past.
TEST_F(MySQLSourceTest, TheThreeStatementsRunAtOnce) {
  TestSource& source = Source(false, [this](ScriptedConnection& script) {
    script.beforeAnswer = [this](ScriptedConnection&, std::string_view sql) {
      // Were the listing to wait as well, the three statements would never be sent and the test
      // would hang.
      if (sql == kDatabases) return;  // the listing comes before the read
      // Each statement announces itself before it waits; the other way round, all three would wait
      // for one another for ever.
      board_->Post(fmt::format("sent {}", sql));
      for (const char* statement : {kTables, kColumns, kKeys})
        board_->Await(fmt::format("sent {}", statement));
    };
  });
  source.Build(kNow);
  EXPECT_EQ(source.tables().size(), 3u);
  EXPECT_EQ(source.columns().size(), 6u);
  EXPECT_EQ(source.keys().size(), 3u);
  // Rows stay in the order the server sent them.
  std::vector<std::string> names;
  // Order of arrival matters, as the columns of a table are later taken in the order they were
  // read.
  for (const Column& c : source.columns()) names.push_back(c.COLUMN_NAME);
  EXPECT_THAT(names, ElementsAre("id", "sku", "uid", "note", "qty", "at"));
}

// When several statements fail, the run ends with the failure a read one
// statement after the other would have met first, however the failures
// fall in time. A failure stops the statements after it (interrupted, and
// not reported) but not those before it.
TEST_F(MySQLSourceTest, TheFirstFailureInStatementOrderEndsTheRun) {
  constexpr const char* kTablesStep = "Failed to get rows from information_schema.tables.";
  constexpr const char* kColumnsStep = "Failed to get rows from information_schema.columns.";
  // What each statement does before its answer, by name.
  using Act = std::function<void(Board&, ScriptedConnection&)>;
  // Posts before it throws, so another statement can wait for this failure and the order in time
  // is fixed.
  auto failNow = [](std::string name) -> Act {
    return [name](Board& board, ScriptedConnection&) {
      board.Post(name + " failed");
      throw Error(name + " broke");
    };
  };
  // Waits for the named event first, which places this failure after a chosen step of another
  // statement.
  auto failAfter = [](std::string name, std::string event) -> Act {
    return [name, event](Board& board, ScriptedConnection&) {
      board.Await(event);
      board.Post(name + " failed");
      throw Error(name + " broke");
    };
  };
  // No act posts "never", so the wait ends only through an interrupt of this connection. The
  // second post lets other statements wait until that has happened.
  auto hang = [](std::string name) -> Act {
    return [name](Board& board, ScriptedConnection& self) {
      board.Post(name + " hangs");
      board.Await("never", &self);
      board.Post(name + " interrupted");
    };
  };
  // Clears the rows in this connection's own copy of the answers, after the event but before the
  // answer is given, so the statement succeeds with nothing in it.
  auto emptyAfter = [](std::string name, std::string event) -> Act {
    return [name, event](Board& board, ScriptedConnection& self) {
      board.Await(event);
      self.answers[kColumns].rows.clear();
      board.Post(name + " empty");
    };
  };
  struct Case {
    const char* name;
    std::map<std::string, Act> acts;  // by statement
    std::string error;
    std::vector<std::string> reported, unreported;
  };
  // In the first case the key columns hang, the columns fail and interrupt them, and only then do
  // the tables fail. The tables were left running because they come before the columns, and theirs
  // is the error that counts although it came last.
  const std::vector<Case> cases = {
      {"columns fail first, then the tables: the tables' failure",
       {{kColumns, failAfter("columns", "keys hangs")},
        {kKeys, hang("keys")},
        {kTables, failAfter("tables", "keys interrupted")}},
       std::string(kTablesStep) + ": tables broke",
       {"[error] columns broke", "[error] tables broke"},
       {"keys"}},
      {"the tables fail: the other two are interrupted, unreported",
       {{kColumns, hang("columns")},
        {kKeys, hang("keys")},
        {kTables, failAfter("tables", "keys hangs")}},
       std::string(kTablesStep) + ": tables broke",
       {"[error] tables broke"},
       {"columns", "keys"}},
      {"the key columns fail first, then the columns come back empty",
       {{kKeys, failNow("keys")}, {kColumns, emptyAfter("columns", "keys failed")}},
       kColumnsStep,
       // The key columns' own report may or may not come: the columns'
       // failure, coming while it is written, interrupts that statement.
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stream is shared by the cases, so lines of the case before must go.
    report_.str("");
    TestSource& source = Source(false, [&](ScriptedConnection& script) {
      script.beforeAnswer = [&](ScriptedConnection& self, std::string_view sql) {
        // A statement without an act answers at once, as the tables do in the last case.
        auto act = c.acts.find(std::string(sql));
        if (act != c.acts.end()) act->second(*board_, self);
      };
    });
    EXPECT_EQ(BuildError(source), c.error);
    for (const std::string& line : c.reported) EXPECT_THAT(report_.str(), HasSubstr(line));
    for (const std::string& name : c.unreported)
      EXPECT_THAT(report_.str(), Not(HasSubstr(name + " broke")));
    // An interrupt caused by another statement's failure is not an error of its own and leaves no
    // trace in the report.
    EXPECT_THAT(report_.str(), Not(HasSubstr("interrupted")));
  }
}

TEST_F(MySQLSourceTest, NoSpecialFlinkOptions) {
  // Built without a connection: the answer depends on the source's kind alone.
  MySQLSource source(config_);
  EXPECT_EQ(source.GetFlinkSpecialProps(config_.TableRules[0]), std::nullopt);
}

// A column of shop.t, for the default cases.
struct Col {
  std::string dataType;
  std::string columnType;
  std::string nullable = "NO";
  std::optional<std::string> def;
  uint64_t precision = 0;

  // Builds the Column the mapping takes, with fixed names, so that two specs differing in one
  // field give lines differing through that field alone.
  Column Make() const {
    Column column;
    column.TABLE_CATALOG = column.TABLE_SCHEMA = "shop";
    column.TABLE_NAME = "t";
    column.COLUMN_NAME = "c";
    column.DATA_TYPE = dataType;
    // For types without a length or precision the full type equals the short one, so the cases
    // leave it out.
    column.COLUMN_TYPE = columnType.empty() ? dataType : columnType;
    column.IS_NULLABLE = nullable;
    column.COLUMN_DEFAULT = def;
    column.NUMERIC_PRECISION = precision;
    return column;
  }
};

TEST(NormalizeMariaDBDefault, GivesWhatMySQLShows) {
  struct Case {
    std::optional<std::string> mariaDB, mySQL;
  };
  // A default that is one quoted literal from end to end is unquoted, with doubled quotes and
  // backslash escapes resolved: 'it''s' gives it's. Other text stays as it is, apart from NULL and
  // current_timestamp. Starting and ending with a quote is not enough, as 'a' = 'b' shows, and
  // neither is a lone quote, which would have to serve as both ends.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"NULL", std::nullopt},
      {"'NULL'", "NULL"},
      {"'abc'", "abc"},
      {"'it''s'", "it's"},
      {"''", ""},
      {"''''", "'"},
      {"'a\\\\b\"c'", "a\\b\"c"},
      {"'x\\ny'", "x\ny"},
      {"'r\\rr'", "r\rr"},
      {"'x\\0y'", std::string("x\0y", 3)},
      {"'\t'", "\t"},
      {"'ü中'", "ü中"},
      {"'0000-00-00'", "0000-00-00"},
      {"'2020-01-02 03:04:05.000'", "2020-01-02 03:04:05.000"},
      {"current_timestamp()", "CURRENT_TIMESTAMP"},
      {"current_timestamp(3)", "CURRENT_TIMESTAMP(3)"},
      {"0", "0"},
      {"-1", "-1"},
      {"1.50", "1.50"},
      {"b'101'", "b'101'"},
      {"(1 + 1)", "(1 + 1)"},
      {"uuid()", "uuid()"},
      {"concat('x',char(0),'y')", "concat('x',char(0),'y')"},
      // Two literals are an expression, not one quoted value.
      {"'a' = 'b'", "'a' = 'b'"},
      {"'", "'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NormalizeMariaDBDefault(c.mariaDB), c.mySQL) << c.mariaDB.value_or("(none)");
}

TEST(NormalizeMariaDBDefault, SameLinesAsMySQL) {
  struct Case {
    Col mariaDB;
    std::optional<std::string> mySQLDefault;
  };
  // The same column default as each server spells it: MariaDB's form in the spec, MySQL's beside
  // it.
  const Case cases[] = {
      {{.dataType = "bit", .columnType = "bit(3)", .def = "b'101'", .precision = 3}, "b'101'"},
      {{.dataType = "varchar", .columnType = "varchar(9)", .nullable = "YES", .def = "NULL"},
       std::nullopt},
      {{.dataType = "varchar", .columnType = "varchar(9)", .def = "'NULL'"}, "NULL"},
      {{.dataType = "datetime", .def = "current_timestamp()"}, "CURRENT_TIMESTAMP"},
      {{.dataType = "date", .def = "'2020-02-03'"}, "2020-02-03"},
      {{.dataType = "date", .def = "'0000-00-00'"}, "0000-00-00"},
      {{.dataType = "varchar", .columnType = "varchar(9)", .def = "'a\\\\b\"c'"}, "a\\b\"c"},
      {{.dataType = "varchar", .columnType = "varchar(9)", .def = "''"}, ""},
  };
  auto line = [](const Col& spec) {
    Column column = spec.Make();
    std::string out;
    AppendCorvaneColumnLine(out, MapMySQLColumn(Table{}, column, MapOptions{}));
    return out;
  };
  // Both specs are copies of the same case and differ in the default alone, so unequal lines point
  // to the normalisation and not to the type or nullability.
  for (const Case& c : cases) {
    Col normalized = c.mariaDB;
    normalized.def = NormalizeMariaDBDefault(c.mariaDB.def);
    Col mySQL = c.mariaDB;
    mySQL.def = c.mySQLDefault;
    EXPECT_EQ(line(normalized), line(mySQL)) << c.mariaDB.def.value_or("");
  }
}

// The validation reads: one statement a table; a table the server refuses
// fails alone, while a connection that no longer answers ends the run.
TEST_F(MySQLSourceTest, ValidationReadsFailATableAloneUnlessTheConnectionIsLost) {
  // The reads below hold pointers to these tables, so they must outlive each ReadAggregates call.
  Table orders, gone;
  orders.TABLE_SCHEMA = gone.TABLE_SCHEMA = "shop";
  orders.TABLE_NAME = "orders";
  gone.TABLE_NAME = "gone";
  std::vector<AggregateRead> reads{
      {&orders, {{Aggregate::kRows}, {Aggregate::kSum, "id"}, {Aggregate::kMin, "at"}}},
      {&gone, {{Aggregate::kRows}}}};
  // The aliases count the aggregates from zero in the order asked for, which ties each value back
  // to its request. The row count takes no column.
  constexpr const char* kOrders =
      "SELECT COUNT(*) AS c0, SUM(`id`) AS c1, MIN(`at`) AS c2 FROM `shop`.`orders`";
  constexpr const char* kGone = "SELECT COUNT(*) AS c0 FROM `shop`.`gone`";
  auto script = [&](bool answersPing) {
    // Captures by copy, because the returned function is called after `script` has returned and
    // its parameter is gone.
    return [=](ScriptedConnection& c) {
      c.answers[kOrders] = {{"c0", "c1", "c2"}, {{"2", "7", std::nullopt}}};
      c.answers[kGone].error = "Table 'shop.gone' doesn't exist";
      // Once a statement has failed, this small query tells the two cases apart: an answer means
      // the server refused one table, no answer means the connection is lost.
      if (answersPing) c.answers["SELECT 1"] = {{"1"}, {{"1"}}};
    };
  };

  std::vector<AggregateValues> values = Source(true, script(true)).ReadAggregates(reads);
  ASSERT_EQ(values.size(), 2u);
  // Values come back as text in the order of the request; the NULL of MIN stays a missing value
  // and does not turn into an empty text.
  EXPECT_THAT(values[0].values, ElementsAre("2", "7", std::nullopt));
  EXPECT_EQ(values[0].failure, std::nullopt);
  EXPECT_TRUE(values[1].values.empty());
  EXPECT_EQ(values[1].failure, "Table 'shop.gone' doesn't exist");

  // The run ends with the error of the failed statement itself, not with one from the query that
  // checked the connection.
  EXPECT_EQ(ErrorOf([&] { Source(true, script(false)).ReadAggregates(reads); }),
            "Table 'shop.gone' doesn't exist");
}

}  // namespace
}  // namespace cddl
