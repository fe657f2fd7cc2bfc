// SQLServerSource: its catalog reading against in-test connections, one per
// database.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <sstream>

#include "common/error.h"
#include "scripted_connection.h"
#include "selected.h"
#include "source/sqlserver.h"

namespace cddl {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Cell;
using testing::ScriptedConnection;
using testing::ScriptedResult;

// A fixed time for both Build and Select, so that results do not depend on when the tests run.
const Time kNow = Time::Local(1700000000);

// --- catalog reading --------------------------------------------------------

constexpr const char* kDatabases = "SELECT name FROM master.sys.databases";
// Asked when the statement above fails, as when master cannot be read.
constexpr const char* kUserDatabases = "SELECT name FROM sys.databases";
// These texts are the keys of a script's answers, so the source must send them to the letter to
// get the scripted rows. The parameter stays a question mark in the key.
constexpr const char* kTables =
    "SELECT * FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE=? ORDER BY TABLE_SCHEMA asc, "
    "TABLE_NAME asc";
constexpr const char* kColumns =
    "SELECT * FROM INFORMATION_SCHEMA.COLUMNS ORDER BY ORDINAL_POSITION asc";
// KEY_COLUMN_USAGE lists the columns of foreign keys too; the EXISTS keeps those of primary and
// unique keys.
constexpr const char* kKeys =
    "SELECT * FROM INFORMATION_SCHEMA.KEY_COLUMN_USAGE WHERE EXISTS (SELECT 1 FROM "
    "INFORMATION_SCHEMA.TABLE_CONSTRAINTS c WHERE c.CONSTRAINT_SCHEMA = "
    "KEY_COLUMN_USAGE.CONSTRAINT_SCHEMA AND c.CONSTRAINT_NAME = KEY_COLUMN_USAGE.CONSTRAINT_NAME "
    "AND c.CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE')) ORDER BY TABLE_SCHEMA, TABLE_NAME, "
    "CONSTRAINT_NAME, ORDINAL_POSITION";

// Every database gets the same table dbo.orders and differs in its catalog alone, which is what
// lets shop_a and shop_b merge as shards of one table.
ScriptedResult Tables(const std::string& database) {
  return {{"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"},
          {{database, "dbo", "orders", "BASE TABLE"}}};
}
// std::nullopt is a NULL default, as opposed to the default text of note.
ScriptedResult Columns(const std::string& database) {
  return {{"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME", "ORDINAL_POSITION",
           "COLUMN_DEFAULT", "IS_NULLABLE", "DATA_TYPE"},
          {{database, "dbo", "orders", "id", "1", std::nullopt, "NO", "int"},
           {database, "dbo", "orders", "note", "2", "('x')", "YES", "nvarchar"}}};
}
ScriptedResult Keys(const std::string& database) {
  return {{"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME", "CONSTRAINT_NAME",
           "ORDINAL_POSITION"},
          {{database, "dbo", "orders", "id", "PK__orders__3213E83F", "1"}}};
}

// Every database of the instance answers from its own script (answers and
// the hook before them). The read opens connections one at a time, so the
// bookkeeping here needs no lock; `open` counts down on other threads.
class TestSource : public SQLServerSource {
 public:
  using SQLServerSource::SQLServerSource;
  std::map<std::string, ScriptedConnection> scripts;  // database -> answers
  // In the order of opening, repeats included; the empty name is the connection that lists the
  // databases.
  std::vector<std::string> opened;
  std::atomic<int> open{0};
  int mostOpen = 0;
  // The records as the source read them, before Select merges shards, so that a test can check the
  // reading order.
  const std::deque<Table>& tables() const { return tables_; }
  const std::deque<Column>& columns() const { return columns_; }
  const std::deque<KeyColumnUsage>& keys() const { return keyColumns_; }

 protected:
  // Copies the database's script into a new connection, so two connections to one database answer
  // independently, and a change to the script after the opening does not reach them. A name
  // without a script gets an empty one.
  std::unique_ptr<db::Connection> openConnection(const std::string& database) override {
    opened.push_back(database);
    auto connection = std::make_unique<Counted>(open);
    // The peak is taken from the value the increment returns, so a connection closed on another
    // thread in the meantime cannot hide it.
    mostOpen = std::max(mostOpen, ++open);
    connection->answers = scripts[database].answers;
    connection->beforeAnswer = scripts[database].beforeAnswer;
    connection->onInterrupt = scripts[database].onInterrupt;
    return connection;
  }

 private:
  // Counts the closing only; openConnection counts the opening, because it needs the new number
  // for the peak.
  class Counted : public ScriptedConnection {
   public:
    explicit Counted(std::atomic<int>& open) : open_(open) {}
    ~Counted() override { --open_; }

   private:
    std::atomic<int>& open_;
  };
};

// One rule for databases whose names begin with shop, the schema dbo exactly, and any table:
// shop_a and shop_b match, master and crm do not.
Config ShopConfig() {
  Config config;
  TableRule& rule = config.TableRules.emplace_back();
  rule.Seq = "1";
  rule.DatabasePattern = "^shop";
  rule.SchemaPattern = "^dbo$";
  rule.TablePattern = ".*";
  return config;
}

// Answers all three catalog statements of one database. Tests of a failure call this first and
// then overwrite or alter the one answer they are about.
void ScriptShop(TestSource& source, const std::string& database) {
  auto& answers = source.scripts[database].answers;
  answers[kTables] = Tables(database);
  answers[kColumns] = Columns(database);
  answers[kKeys] = Keys(database);
}

TEST(SQLServerBuild, ReadsEveryNamedDatabaseInOrder) {
  Config config = ShopConfig();
  TestSource source(config);
  // master is listed but no rule names it; the check of the opened names below shows that it is
  // not connected to.
  source.scripts[""].answers[kDatabases] = {{"name"}, {{"master"}, {"shop_a"}, {"shop_b"}}};
  ScriptShop(source, "shop_a");
  ScriptShop(source, "shop_b");
  source.InitDB();
  Selection selected = testing::ReadAndSelect(source, config, kNow);
  // The listing connection, then each named database, perhaps twice (a
  // second connection for its columns and key columns at once).
  ASSERT_GE(source.opened.size(), 3u);
  EXPECT_EQ(source.opened[0], "");
  EXPECT_THAT(std::vector<std::string>(source.opened.begin() + 1, source.opened.end()),
              ::testing::Each(::testing::AnyOf("shop_a", "shop_b")));
  // The bound covers the whole run, the listing connection included, since every opening is
  // counted.
  EXPECT_LE(source.mostOpen, 3);
  EXPECT_EQ(source.open, 1);  // kept: the last database's
  // shop_a's records first, as read: the shard merge keeps them.
  ASSERT_EQ(source.tables().size(), 2u);
  // With one table and two columns for each database, tables()[1] and columns()[3] are the last
  // records read, and both must be shop_b's.
  EXPECT_EQ(source.tables()[1].TABLE_CATALOG, "shop_b");
  ASSERT_EQ(source.columns().size(), 4u);
  EXPECT_EQ(source.columns()[3].TABLE_CATALOG, "shop_b");
  const RuledTablesMap& map = selected.tables;
  ASSERT_EQ(map.size(), 1u);
  ASSERT_EQ(map[0].Tables.size(), 1u);  // the two shards merged
  EXPECT_EQ(map[0].Tables[0].Columns.size(), 2u);
  EXPECT_EQ(map[0].Tables[0].PrimaryKCU.size(), 1u);
}

TEST(SQLServerBuild, DatabaseListFallsBackToSysDatabases) {
  Config config = ShopConfig();
  TestSource source(config);
  // This error must not reach the caller: ReadAndSelect would throw it and fail the test.
  source.scripts[""].answers[kDatabases] = {.error = "Invalid object name 'master.sys.databases'."};
  source.scripts[""].answers[kUserDatabases] = {{"name"}, {{"shop"}}};
  ScriptShop(source, "shop");
  source.InitDB();
  EXPECT_EQ(testing::ReadAndSelect(source, config, kNow).tables.size(), 1u);
}

// The whole message is compared. Where the server gave an error, its text follows the source's own
// sentence; a database list that is merely empty gives the sentence alone.
TEST(SQLServerBuild, Failures) {
  struct Case {
    const char* name;
    std::function<void(TestSource&)> script;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"both database lists fail",
            [](TestSource& s) {
              // With both lists failing, the second error is the one passed on: "permission
              // denied", not "no master".
              s.scripts[""].answers[kDatabases] = {.error = "no master"};
              s.scripts[""].answers[kUserDatabases] = {.error = "permission denied"};
            },
            "Failed to get databases from sqlserver.: permission denied"},
           {"no databases",
            [](TestSource& s) { s.scripts[""].answers[kDatabases] = {{"name"}, {}}; },
            "Failed to get databases from sqlserver."},
           {"no database named by a rule",
            [](TestSource& s) { s.scripts[""].answers[kDatabases] = {{"name"}, {{"crm"}}}; },
            "No matching table columns found."},
           {"columns statement fails",
            [](TestSource& s) {
              s.scripts[""].answers[kDatabases] = {{"name"}, {{"shop"}}};
              ScriptShop(s, "shop");
              s.scripts["shop"].answers[kColumns] = {.error = "Invalid object name 'x'."};
            },
            "Failed to get rows from INFORMATION_SCHEMA.COLUMNS: Invalid object name 'x'."},
           {"key statement cut mid-result",
            [](TestSource& s) {
              s.scripts[""].answers[kDatabases] = {{"name"}, {{"shop"}}};
              ScriptShop(s, "shop");
              // Keeps the rows ScriptShop set but makes the result break off, which must end the
              // run like a refused statement and not pass for a short result.
              s.scripts["shop"].answers[kKeys].failAfter = 0;
            },
            "Failed to get rows from INFORMATION_SCHEMA.KEY_COLUMN_USAGE: Lost connection to "
            "server during query"},
       }) {
    Config config = ShopConfig();
    TestSource source(config);
    c.script(source);
    // Stands outside the try, so even a failure to list the databases has to come from
    // ReadAndSelect and not from here.
    source.InitDB();
    try {
      testing::ReadAndSelect(source, config, kNow);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), c.error) << c.name;
    }
  }
}

// Databases are read side by side, yet the failure that ends the run is the
// one a read database after database meets first: shop_a's key columns,
// though shop_b's columns failed before them; shop_c, after both, is
// interrupted and unreported.
TEST(SQLServerBuild, TheFirstFailureInDatabaseOrderEndsTheRun) {
  Config config = ShopConfig();
  TestSource source(config);
  testing::Board board;
  source.scripts[""].answers[kDatabases] = {{"name"}, {{"shop_a"}, {"shop_b"}, {"shop_c"}}};
  for (const char* database : {"shop_a", "shop_b", "shop_c"}) ScriptShop(source, database);
  source.scripts["shop_b"].answers[kColumns] = {.error = "Invalid object name 'b'."};
  source.scripts["shop_a"].answers[kKeys] = {.error = "Invalid object name 'a'."};
  // Tells the board that shop_b's columns statement is about to get its error.
  source.scripts["shop_b"].beforeAnswer = [&](ScriptedConnection&, std::string_view sql) {
    if (sql == kColumns) board.Post("shop_b columns fail");
  };
  // Holds back shop_a's error until that note is there, so the failures come in the reverse of
  // database order. This needs the two databases read at the same time: were shop_a read to its
  // end first, nothing would have posted the note.
  source.scripts["shop_a"].beforeAnswer = [&](ScriptedConnection&, std::string_view sql) {
    if (sql == kKeys) board.Await("shop_b columns fail");
  };
  // Nobody posts "never", so a statement sent to shop_c waits until its connection is interrupted,
  // which onInterrupt passes on to the board. The run can end promptly only if the source
  // interrupts the reads it no longer needs.
  source.scripts["shop_c"].beforeAnswer = [&](ScriptedConnection& self, std::string_view sql) {
    board.Post(fmt::format("shop_c {}", sql));
    board.Await("never", &self);
  };
  source.scripts["shop_c"].onInterrupt = [&] { board.Poke(); };
  std::ostringstream reports;
  // The stream is set for the class, not for one connection, and reports is a local, so it has to
  // be taken back before the test returns.
  db::Connection::SetReportStream(&reports);
  source.InitDB();
  try {
    testing::ReadAndSelect(source, config, kNow);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Failed to get rows from INFORMATION_SCHEMA.KEY_COLUMN_USAGE: Invalid object name "
              "'a'.");
  }
  db::Connection::SetReportStream(nullptr);
  // (shop_b's own report may be cut short the same way: shop_a's failure
  // can come while it is written.)
  EXPECT_THAT(reports.str(), HasSubstr("Invalid object name 'a'."));
  // An interrupted statement of shop_c must not be reported as a lost connection.
  EXPECT_THAT(reports.str(), Not(HasSubstr("Lost connection")));
  EXPECT_LE(source.mostOpen, 3);
  // A good run keeps the last database's connection, as the first test shows; a failed one leaves
  // none open, shop_c's included.
  EXPECT_EQ(source.open, 0);
}

}  // namespace
}  // namespace cddl
