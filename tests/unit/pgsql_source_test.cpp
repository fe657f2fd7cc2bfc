// The PostgreSQL source's Build, listings and connection handling, over an
// in-test connection that answers catalog statements from tables. The same
// paths run against a real server in tests/it/pgsql_test.sh; this covers
// what a real server cannot be made to do on demand.
#include <gmock/gmock.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "lines.h"
#include "map/pgsql.h"
#include "selected.h"
#include "common/error.h"
#include "db/connection.h"
#include "db/pgsql.h"
#include "board.h"
#include "source/pgsql.h"
#include "error_of.h"

namespace cddl {
namespace {

// The run's current time, fixed.
const Time kNow = Time::Local(1700000000);

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// One canned answer. Tests fill it positionally as {columns, rows, error}, so the order of these
// fields matters. Each row must hold a cell for each name in `columns`; a cell of std::nullopt
// stands for SQL NULL, which is not the same as a cell with an empty string.
struct Result {
  std::vector<std::string> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;
  std::string error;  // non-empty: the statement fails with this text
};

// A cursor over a Result that it does not copy: `result_` refers to the entry inside
// Server::answers. That entry must stay in place and unchanged until the reader is done, so tests
// edit answers only between statements.
class TableRows : public db::Rows {
 public:
  // Posts `done` on the board once the last row has been read.
  TableRows(const Result& result, support::Board* board = nullptr, std::string done = "")
      : result_(result), board_(board), done_(std::move(done)) {
    // The base class serves Columns() and lookups by name from `columns_`, so it has to be filled
    // before the first row is asked for.
    columns_ = result.columns;
  }
  // Moves on before testing, as a reader calls it once ahead of the first row. With two rows
  // `row_` goes to 0 and 1 (true), then 2 (false). With no rows the first call already gives false
  // and posts `done_`, so an empty answer counts as read to its end too.
  bool Next() override {
    if (++row_ < result_.rows.size()) return true;
    // Reached only when the rows have run out. A reader that leaves a result early posts nothing,
    // and a test waiting for that text would go on waiting.
    if (board_ != nullptr) board_->Post(done_);
    return false;
  }
  // Valid only after Next() has returned true; neither the row nor `i` is checked. The view points
  // into the Result's own string, so it stays good when the cursor moves on.
  std::optional<std::string_view> value(size_t i) const override {
    const auto& value = result_.rows[row_][i];
    if (!value) return std::nullopt;
    return std::string_view(*value);
  }

 private:
  const Result& result_;
  support::Board* board_;
  std::string done_;
  // The largest size_t, one step before row 0: the first ++row_ in Next() wraps round to 0, which
  // is well defined for unsigned types.
  size_t row_ = static_cast<size_t>(-1);
};

// What the fake server knows: per database, the answer for each relation.
// Connections on several threads share it: `mutex` guards the log, the
// counts and the answers map.
struct Server {
  // Node-based on purpose of use: execute() keeps a pointer to an entry after it lets go of the
  // mutex, and inserting other keys into a std::map from another thread does not move existing
  // entries. A container that relocates its elements would leave that pointer dangling.
  std::map<std::string, std::map<std::string, Result>> answers;  // db -> relation -> result
  // Read by openConnection() without the mutex, so it may be changed only while no read is
  // running.
  std::vector<std::string> refuse;                                 // databases that fail to open
  std::vector<std::string> log;  // "open db", "close db", "db: statement | args"
  // Raised and lowered by the constructor and destructor of FakeConnection, so after a read it
  // tells how many connections the source still holds.
  int open = 0;
  int mostOpen = 0;  // connections open at once, at most
  // Called on the statement's thread before each answer; tests hold
  // statements back here. "done DB RELATION" is posted on the board once
  // a result has been read to its end.
  std::function<void(const std::string& database, const std::string& relation,
                     db::Connection& connection)>
      beforeAnswer;
  // Held by pointer, like the mutex below: a std::mutex can be neither copied nor moved, yet
  // ShopServer() and ThreeDatabases() return a Server by value. A copied Server would share both
  // with its source.
  std::shared_ptr<support::Board> board = std::make_shared<support::Board>();
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();

  // Takes the mutex itself, so it must not be called with the mutex held; std::mutex is not
  // recursive. That is why FakeConnection's constructor and destructor, which hold it already,
  // push onto `log` directly.
  void Log(std::string entry) {
    std::lock_guard lock(*mutex);
    log.push_back(std::move(entry));
  }
  // Hands out a copy made under the lock, so a test can walk through the entries while another
  // connection still adds to the log.
  std::vector<std::string> Log() {
    std::lock_guard lock(*mutex);
    return log;
  }
};

// Stands in for a connection to one database. Its lifetime is what the tests measure: construction
// logs "open DB", destruction logs "close DB", and the counts change under the same lock as the
// log entry, so log and counts agree.
class FakeConnection : public db::Connection {
 public:
  FakeConnection(Server& server, std::string database)
      : server_(server), database_(std::move(database)) {
    std::lock_guard lock(*server_.mutex);
    // Counts this connection before comparing. With two open, a third makes `open` 3 and
    // `mostOpen` 3; if one then closes and another opens, `open` goes 2, 3 and the peak stays 3.
    server_.mostOpen = std::max(server_.mostOpen, ++server_.open);
    server_.log.push_back("open " + database_);
  }
  ~FakeConnection() override {
    std::lock_guard lock(*server_.mutex);
    --server_.open;
    server_.log.push_back("close " + database_);
  }
  // Uses the client's real quoting, so the relation name in a Sample() statement looks as it would
  // on a real server. The Listings test relies on this to find its answer under the quoted name.
  std::string QuoteIdentifier(std::string_view name) const override {
    return db::PgQuoteIdentifier(name);
  }

 protected:
  // Answers a statement in fixed steps: log it, find the relation, let the test's hook run, check
  // for an interruption, then look up the answer. The WHERE clause and LIMIT are not evaluated:
  // the stored rows all come back whatever the statement asks for, so any narrowing seen in a
  // result was done by the source.
  std::unique_ptr<db::Rows> execute(std::string_view sql,
                                    std::span<const db::Param> args) override {
    // Gives entries such as "shop: SELECT ... | BASE TABLE": the database, the statement with its
    // question marks, then the bound values in order. The tests compare these texts whole, so a
    // change of format here changes their expectations.
    std::string entry = database_ + ": " + std::string(sql) + " |";
    for (const db::Param& arg : args) {
      // Texts and integers are written out; any other kind of parameter adds nothing to the entry.
      // Lists show up in the log as separate values, matching the "(?, ?)" in the statement,
      // because they have been expanded before this point.
      if (const auto* text = std::get_if<std::string>(&arg)) entry += " " + *text;
      else if (const auto* n = std::get_if<int64_t>(&arg)) entry += " " + std::to_string(*n);
    }
    // Logged before the hook runs, so a statement that is being held back already counts as sent.
    // The check for relations that were never asked for depends on this.
    server_.Log(entry);
    // Takes the word after the first " FROM ", which is 6 characters long: "SELECT datname FROM
    // pg_database WHERE ..." gives pg_database. The search is case-sensitive, so the lower-case
    // "select from" inside the index statement does not match. Each statement sent here must
    // contain an upper-case FROM.
    std::string_view rest = sql.substr(sql.find(" FROM ") + 6);
    // Cut at the next blank, so a quoted relation name with a blank in it would be found only by
    // its first part. Without a blank the whole rest is the name.
    std::string relation(rest.substr(0, rest.find(' ')));
    // Called without the mutex, since a hook may block for long while connections on other threads
    // must go on logging and answering.
    if (server_.beforeAnswer) server_.beforeAnswer(database_, relation, *this);
    // Looked at after the hook, so that a statement interrupted while held back fails as if its
    // connection had been cut. Tests check that this text reaches neither the reports nor the
    // final error.
    if (Interrupted()) throw Error("server closed the connection unexpectedly");
    const Result* result;
    {
      // The lock is needed for what looks like a read: operator[] inserts an entry for an unknown
      // database or relation. Such an entry has no rows and no error, so a relation the test left
      // out, such as pg_index in ShopServer(), answers as empty.
      std::lock_guard lock(*server_.mutex);
      result = &server_.answers[database_][relation];
    }
    // Thrown from here, before any row is handed out, so a failing statement in these tests never
    // delivers part of its rows.
    if (!result->error.empty()) throw Error(result->error);
    return std::make_unique<TableRows>(*result, server_.board.get(),
                                       "done " + database_ + " " + relation);
  }
  // There is no socket to cut. Poking the board gives a statement that waits on it inside
  // `beforeAnswer` the chance to notice the interruption; without it the wait on "never" further
  // down would have nothing to end it.
  void interruptWire() override { server_.board->Poke(); }

 private:
  Server& server_;
  std::string database_;
};

// The real source with only the opening of connections replaced, so the order of statements, the
// threads and the choice of records under test are the production code's. The accessors show its
// records before any rule has grouped them.
class TestSource : public PostgreSQLSource {
 public:
  TestSource(Config& config, Server& server) : PostgreSQLSource(config), server_(server) {}
  bool connected() const { return db != nullptr; }
  const std::deque<Table>& tables() const { return tables_; }
  const std::deque<Column>& columns() const { return columns_; }
  const std::deque<KeyColumnUsage>& keys() const { return keyColumns_; }

 protected:
  // A refused database throws before a FakeConnection exists, so the attempt leaves no "open"
  // entry in the log and does not touch the counts.
  std::unique_ptr<db::Connection> openConnection(const std::string& database) override {
    for (const std::string& refused : server_.refuse)
      if (refused == database) {
        // Posted before the throw, so that a statement of another database can be held until this
        // refusal has happened.
        server_.board->Post("refused " + database);
        throw Error("connection refused for " + database);
      }
    return std::make_unique<FakeConnection>(server_, database);
  }

 private:
  Server& server_;
};

// Five names, so five cells in each row of a tables answer. The source's statement also selects
// partition and persistence columns; answers without them describe plain tables, and the partition
// test appends those names itself.
const std::vector<std::string> kTableColumns = {"table_name", "table_schema", "table_catalog",
                                                "data_length", "index_length"};
const std::vector<std::string> kColumnColumns = {
    "table_catalog", "table_schema", "table_name", "column_name", "ordinal_position",
    "column_default", "is_nullable", "data_type", "numeric_precision", "numeric_scale",
    "character_maximum_length", "udt_name"};
// Serves the pg_index answers as well. The index statement gives the same six names in another
// order, so the source has to find these cells by name and not by position.
const std::vector<std::string> kKeyColumns = {"constraint_name", "table_catalog", "table_schema",
                                              "table_name", "column_name", "ordinal_position"};

// Builds a result of a single column with one row per name. No names gives a result with no rows,
// which is a successful statement and not a failed one.
Result Names(std::string column, std::vector<std::string> names) {
  Result result{.columns = {std::move(column)}, .rows = {}, .error = ""};
  for (auto& name : names) result.rows.push_back({name});
  return result;
}

Result Databases(std::vector<std::string> names) { return Names("datname", std::move(names)); }

// The three patterns are regular expressions that need not match the whole name unless anchored:
// "orders" also matches a longer name that contains it, "^orders$" does not.
TableRule Rule(std::string seq, std::string database, std::string schema, std::string table) {
  TableRule rule;
  rule.Seq = std::move(seq);
  rule.DatabasePattern = std::move(database);
  rule.SchemaPattern = std::move(schema);
  rule.TablePattern = std::move(table);
  rule.FromShardingSrc = true;
  return rule;
}

// A server with databases shop and crm; shop has public.orders (with a
// server-named primary key), public.pk_named, sales.orders, and crm has
// public.contacts.
Server ShopServer() {
  Server server;
  // The list is stored under more than one database because a statement is answered from the
  // entries of the connection it runs on, as a real server would answer it from any database.
  server.answers[""]["pg_database"] = Databases({"postgres", "shop", "crm"});
  server.answers["postgres"]["pg_database"] = Databases({"postgres", "shop", "crm"});
  auto& shop = server.answers["shop"];
  shop["pg_database"] = Databases({"postgres", "shop", "crm"});
  shop["pg_namespace"] = Names("nspname", {"archive", "public", "sales"});
  // tmp_x is there to be left out by a table pattern, and orders appears in two schemas so that a
  // lookup by table name alone would mix the two up.
  shop["information_schema.tables"] = {
      kTableColumns,
      {{"orders", "public", "shop", "8192", "16384"},
       {"pk_named", "public", "shop", "0", "8192"},
       {"tmp_x", "public", "shop", "0", "0"},
       {"orders", "sales", "shop", "24576", "0"}},
      ""};
  // The rows come by ordinal position, as the statement's ORDER BY asks, so the two columns of
  // public.orders are not next to each other: id, then the ids of two other tables, then flags.
  // The source must assign each row to its table by schema and name.
  shop["information_schema.columns"] = {
      kColumnColumns,
      {{"shop", "public", "orders", "id", "1", "nextval('orders_id_seq'::regclass)", "NO",
        "integer", "32", "0", std::nullopt, "int4"},
       {"shop", "public", "pk_named", "id", "1", std::nullopt, "NO", "bigint", "64", "0",
        std::nullopt, "int8"},
       {"shop", "sales", "orders", "id", "1", std::nullopt, "NO", "bigint", "64", "0",
        std::nullopt, "int8"},
       {"shop", "public", "orders", "flags", "2", std::nullopt, "YES", "bit", std::nullopt,
        std::nullopt, "12", "bit"}},
      ""};
  // Four names around the "_pkey" ending that decides between primary and unique keys: orders_pkey
  // has it, pk_x lacks it, _pkey consists of nothing else, and pkey is one character short of it.
  shop["information_schema.key_column_usage"] = {
      kKeyColumns,
      {{"orders_pkey", "shop", "public", "orders", "id", "1"},
       {"pk_x", "shop", "public", "pk_named", "id", "1"},
       {"_pkey", "shop", "sales", "orders", "id", "1"},
       {"pkey", "shop", "sales", "orders", "id", "1"}},
      ""};
  auto& crm = server.answers["crm"];
  crm["pg_namespace"] = Names("nspname", {"public"});
  crm["information_schema.tables"] = {kTableColumns,
                                      {{"contacts", "public", "crm", "100", "50"}}, ""};
  crm["information_schema.columns"] = {
      kColumnColumns,
      {{"crm", "public", "contacts", "email", "1", std::nullopt, "YES", "text", std::nullopt,
        std::nullopt, std::nullopt, "text"}},
      ""};
  crm["information_schema.key_column_usage"] = {kKeyColumns, {}, ""};
  return server;
}

// Collects what the access layer reports. The stream is a member of the fixture, so TearDown() has
// to detach it before the fixture is destroyed; the sources inside a test body are gone by then,
// and their last reports still find it alive.
class PgsqlSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { db::Connection::SetReportStream(&reports_); }
  void TearDown() override { db::Connection::SetReportStream(nullptr); }
  std::ostringstream reports_;
};

// A database's tables come first; its columns and key columns follow, at
// once when a second connection is free. The listing connection is closed
// before, and one connection to the database read is left after.
TEST_F(PgsqlSourceTest, BuildReadsARuledDatabaseTablesFirst) {
  Server server = ShopServer();
  Config config;
  // The table pattern is a negative lookahead: it matches at the start of any name that does not
  // begin with "tmp_". So tmp_x drops out and the other three tables stay.
  config.TableRules.push_back(Rule("1", "^shop$", ".*", "^(?!tmp_)"));
  TestSource source(config, server);
  source.InitDB();
  const Time now = Time::Local(1700000000);
  Selection selected = cddl::testing::ReadAndSelect(source, config, now);

  // Names and schemas are bound as two separate lists without duplicates: three tables give the
  // names orders and pk_named and the schemas public and sales. With the database that makes five
  // values. The pairing is looser than the selection, as it would also match a sales.pk_named, so
  // the rows still have to be matched to tables afterwards.
  const std::string columns =
      "shop: SELECT * FROM information_schema.columns WHERE table_catalog = ? and "
      "table_name in (?, ?) and table_schema in (?, ?) ORDER BY ORDINAL_POSITION asc "
      "| shop orders pk_named public sales";
  const std::string keys =
      "shop: SELECT * FROM information_schema.key_column_usage WHERE table_catalog = ? "
      "and table_name in (?, ?) and table_schema in (?, ?) "
      "and position_in_unique_constraint is null "
      "ORDER BY TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, ORDINAL_POSITION "
      "| shop orders pk_named public sales";
  // Asks only for unique indexes that identify rows: valid ones, without a predicate or
  // expressions, on columns that are all NOT NULL, and not already listed as a primary or unique
  // constraint. The slice 0 to indnkeyatts - 1 keeps the key columns and drops INCLUDE columns:
  // with 2 key columns it takes entries 0 and 1. No database is bound, as pg_index covers the
  // current one, hence four values and not five.
  const std::string indexes =
      "shop: SELECT current_database() as table_catalog, n.nspname as table_schema, "
      "c.relname as table_name, a.attname as column_name, ic.relname as constraint_name, "
      "k.ordinal_position FROM pg_index x join pg_class ic on ic.oid = x.indexrelid "
      "join pg_class c on c.oid = x.indrelid join pg_namespace n on n.oid = c.relnamespace "
      "cross join lateral unnest(x.indkey[0:x.indnkeyatts - 1]) "
      "with ordinality as k(attnum, ordinal_position) "
      "join pg_attribute a on a.attrelid = c.oid and a.attnum = k.attnum "
      "WHERE x.indisunique and x.indisvalid and x.indpred is null and x.indexprs is null "
      "and not exists (select from pg_constraint s where s.conindid = x.indexrelid "
      "and s.conrelid = x.indrelid and s.contype in ('p', 'u')) "
      "and not exists (select from pg_attribute na where na.attrelid = x.indrelid "
      "and na.attnum = any (x.indkey[0:x.indnkeyatts - 1]) and not na.attnotnull) "
      "and c.relname in (?, ?) and n.nspname in (?, ?) "
      "ORDER BY n.nspname asc, c.relname asc, ic.relname asc, k.ordinal_position asc "
      "| orders pk_named public sales";
  std::vector<std::string> log = server.Log();
  // Five entries are compared in order and the rest is sliced off from the sixth, so a shorter log
  // has to stop the test before begin() + 5 steps past its end.
  ASSERT_GE(log.size(), 7u);
  // Up to here a single connection is at work, so the order is fixed. The schema pattern ".*"
  // selects all schemas, so no statement to pg_namespace appears and the statement shuts out only
  // the two system schemas.
  EXPECT_THAT(
      std::vector<std::string>(log.begin(), log.begin() + 5),
      ElementsAre(
          "open ", ": SELECT datname FROM pg_database WHERE datistemplate=false |", "close ",
          "open shop",
          "shop: SELECT table_name, table_schema, table_catalog, "
          "pg_table_size(format('%I.%I', table_schema, table_name)) as data_length, "
          "pg_indexes_size(format('%I.%I', table_schema, table_name)) as index_length, "
          "tc.relkind = 'p' as is_partitioned, tc.relpersistence = 'u' as is_unlogged, "
          "pn.nspname as partition_parent_schema, pc.relname as partition_parent_name "
          "FROM information_schema.tables "
          "join pg_namespace tn on tn.nspname = table_schema "
          "join pg_class tc on tc.relnamespace = tn.oid and tc.relname = table_name "
          "left join pg_inherits ti on tc.relispartition and ti.inhrelid = tc.oid "
          "left join pg_class pc on pc.oid = ti.inhparent "
          "left join pg_namespace pn on pn.oid = pc.relnamespace "
          "WHERE table_type=? and table_schema not in "
          "('information_schema', 'pg_catalog') ORDER BY TABLE_SCHEMA asc, TABLE_NAME asc "
          "| BASE TABLE"));
  // From here two connections may share the work, and the order of their entries depends on the
  // threads. So the test counts each statement and rejects unknown entries instead of comparing a
  // sequence.
  std::vector<std::string> rest(log.begin() + 5, log.end());
  EXPECT_EQ(std::count(rest.begin(), rest.end(), columns), 1);
  EXPECT_EQ(std::count(rest.begin(), rest.end(), keys), 1);
  EXPECT_EQ(std::count(rest.begin(), rest.end(), indexes), 1);
  for (const std::string& entry : rest)
    EXPECT_THAT(entry, ::testing::AnyOf(columns, keys, indexes, "open shop", "close shop"));
  // The listing connection was closed before shop was opened, so two connections here means two to
  // shop itself.
  EXPECT_LE(server.mostOpen, 2);
  // Connected to the last database read.
  EXPECT_EQ(server.open, 1);

  const RuledTablesMap& map = selected.tables;
  ASSERT_EQ(map.size(), 1u);
  // The fake server returned four tables. The table pattern is not part of the statement, so tmp_x
  // was dropped after it had been read.
  ASSERT_EQ(map[0].Tables.size(), 3u);
  const TableColumns& orders = map[0].Tables[0];
  EXPECT_EQ(orders.Table->TABLE_NAME, "orders");
  EXPECT_EQ(orders.Table->TABLE_SCHEMA, "public");
  EXPECT_EQ(orders.Table->TABLE_CATALOG, "shop");
  EXPECT_EQ(orders.Table->DATA_LENGTH, 8192u);
  EXPECT_EQ(orders.Table->INDEX_LENGTH, 16384u);
  // One year (365 days) before the run.
  EXPECT_EQ(orders.Table->CREATE_TIME, Time::Local(now.unix - 365 * 86400));
  ASSERT_EQ(orders.Columns.size(), 2u);
  // For a bit column the catalog gives its number of bits as the character length, so bit(12)
  // arrives as 12.
  EXPECT_EQ(orders.Columns[1]->CHARACTER_MAXIMUM_LENGTH, 12u);
  EXPECT_EQ(orders.Columns[0]->COLUMN_DEFAULT, "nextval('orders_id_seq'::regclass)");
  // A column without a default must stay without a value; turned into an empty string it could not
  // be told from a default that is an empty text.
  EXPECT_FALSE(orders.Columns[1]->COLUMN_DEFAULT.has_value());
  // The server's own primary-key name marks a primary key; others stay
  // unique keys. Names are kept as read.
  ASSERT_EQ(orders.PrimaryKCU.size(), 1u);
  EXPECT_EQ(orders.PrimaryKCU[0]->CONSTRAINT_NAME, "orders_pkey");
  const TableColumns& pkNamed = map[0].Tables[1];
  EXPECT_TRUE(pkNamed.PrimaryKCU.empty());
  ASSERT_EQ(pkNamed.UniqueKCU.size(), 1u);
  EXPECT_EQ(pkNamed.UniqueKCU[0]->CONSTRAINT_NAME, "pk_x");
  const TableColumns& salesOrders = map[0].Tables[2];
  ASSERT_EQ(salesOrders.PrimaryKCU.size(), 1u);  // "_pkey", five characters
  EXPECT_EQ(salesOrders.PrimaryKCU[0]->CONSTRAINT_NAME, "_pkey");
  ASSERT_EQ(salesOrders.UniqueKCU.size(), 1u);   // "pkey" is too short
  EXPECT_EQ(salesOrders.UniqueKCU[0]->CONSTRAINT_NAME, "pkey");
  // This flag belongs to the result and is not copied from the rule, for which Rule() sets its own
  // flag to true.
  EXPECT_FALSE(map[0].FromShardingSrc);
}

// The partitions of a partitioned table a rule selects are read whatever
// their names, their columns not; unique indexes follow the constraints.
TEST_F(PgsqlSourceTest, PartitionsOfASelectedTableAndUniqueIndexes) {
  Server server = ShopServer();
  auto& shop = server.answers["shop"];
  std::vector<std::string> tableColumns = kTableColumns;
  for (const char* column :
       {"is_partitioned", "is_unlogged", "partition_parent_schema", "partition_parent_name"})
    tableColumns.push_back(column);
  // A tree two levels deep: m has the partitions m_1 and m_2, and m_1 is partitioned again into
  // m_1_a. m_2 lives in schema sales while its parent is in public, so the parent has to be found
  // by its own schema. n and n_1 form a second tree that the rule does not select.
  shop["information_schema.tables"] = {
      tableColumns,
      {{"m", "public", "shop", "0", "0", "t", "f", std::nullopt, std::nullopt},
       {"m_1", "public", "shop", "0", "0", "t", "f", "public", "m"},
       {"m_1_a", "public", "shop", "100", "0", "f", "t", "public", "m_1"},
       {"m_2", "sales", "shop", "10", "0", "f", "f", "public", "m"},
       {"n", "public", "shop", "10", "0", "f", "f", std::nullopt, std::nullopt},
       {"n_1", "public", "shop", "10", "0", "f", "f", "public", "n"}},
      ""};
  shop["information_schema.columns"] = {
      kColumnColumns,
      {{"shop", "public", "m", "id", "1", std::nullopt, "NO", "integer", "32", "0", std::nullopt,
        "int4"},
       {"shop", "public", "m", "code", "2", std::nullopt, "NO", "text", std::nullopt,
        std::nullopt, std::nullopt, "text"}},
      ""};
  shop["information_schema.key_column_usage"] = {
      kKeyColumns, {{"m_code_key", "shop", "public", "m", "code", "1"}}, ""};
  // The index name a_m_id sorts before m_code_key. That makes the order checked at the end
  // meaningful: sorting all unique keys by name would put the index first.
  shop["pg_index"] = {kKeyColumns, {{"a_m_id", "shop", "public", "m", "id", "1"}}, ""};
  Config config;
  // Anchored at both ends, so the pattern itself matches m alone. The partitions can come in only
  // through their parent.
  config.TableRules.push_back(Rule("1", "^shop$", ".*", "^m$"));
  TestSource source(config, server);
  source.InitDB();
  Selection selected = cddl::testing::ReadAndSelect(source, config, kNow);

  std::vector<std::string> read;
  for (const Table& table : source.tables()) read.push_back(table.TABLE_NAME);
  // m_1_a is two steps away from the selected table: its parent m_1 is kept because of m, and it
  // is kept because of m_1. n and n_1 were returned by the server too, but are not recorded.
  EXPECT_THAT(read, ElementsAre("m", "m_1", "m_1_a", "m_2"));
  EXPECT_TRUE(source.tables()[2].IS_UNLOGGED);
  EXPECT_EQ(source.tables()[3].PARTITION_PARENT_SCHEMA, "public");
  // The values bound are the database, the one table m and the one schema public. A partition has
  // the columns of its parent, so neither m_1 nor the schema sales, which holds only a partition
  // here, is asked for.
  for (const std::string& entry : server.Log())
    if (entry.find("FROM information_schema.columns") != std::string::npos)
      EXPECT_THAT(entry, ::testing::EndsWith("| shop m public"));

  ASSERT_EQ(selected.tables.size(), 1u);
  ASSERT_EQ(selected.tables[0].Tables.size(), 1u);
  const TableColumns& m = selected.tables[0].Tables[0];
  EXPECT_EQ(m.Table->TABLE_NAME, "m");
  // The sum over the tree: 0 for m, 0 for m_1, 100 for m_1_a and 10 for m_2 make 110.
  EXPECT_EQ(m.Table->DATA_LENGTH, 110u);
  // Only the partitions that hold rows are listed. m_1 is partitioned itself, so it is passed
  // through to reach m_1_a and is not listed.
  ASSERT_EQ(m.Partitions.size(), 2u);
  EXPECT_EQ(m.Partitions[0]->TABLE_NAME, "m_1_a");
  EXPECT_EQ(m.Partitions[1]->TABLE_NAME, "m_2");
  ASSERT_EQ(m.UniqueKCU.size(), 2u);
  EXPECT_EQ(m.UniqueKCU[0]->CONSTRAINT_NAME, "m_code_key");
  EXPECT_EQ(m.UniqueKCU[1]->CONSTRAINT_NAME, "a_m_id");
}

TEST_F(PgsqlSourceTest, BuildVisitsEveryRuledDatabaseInServerOrder) {
  Server server = ShopServer();
  Config config;
  // The rules name crm first and shop second, while the server lists shop before crm. The two
  // orders differ so that the checks below can tell which one each result follows.
  config.TableRules.push_back(Rule("1", "^crm$", "public", "contacts"));
  config.TableRules.push_back(Rule("2", "^shop$", "^sales$", "orders"));
  TestSource source(config, server);
  source.InitDB();
  Selection selected = cddl::testing::ReadAndSelect(source, config, kNow);
  std::vector<std::string> opened;
  for (const std::string& line : server.Log())
    if (line.starts_with("open ")) opened.push_back(line);
  ASSERT_GE(opened.size(), 3u);
  EXPECT_EQ(opened[0], "open ");
  // Databases may be opened in any order and more than once, but postgres, which no rule matches,
  // must not be opened at all.
  EXPECT_THAT(std::vector<std::string>(opened.begin() + 1, opened.end()),
              ::testing::Each(::testing::AnyOf("open shop", "open crm")));
  EXPECT_THAT(opened, ::testing::Contains("open shop"));
  EXPECT_THAT(opened, ::testing::Contains("open crm"));
  // Each rule names its schemas: only those the rules select are read.
  std::vector<std::string> tableReads;
  for (const std::string& line : server.Log())
    if (line.find("FROM information_schema.tables") != std::string::npos) tableReads.push_back(line);
  // The schema pattern is turned into schema names first: "^sales$" picks sales out of archive,
  // public and sales. The added "or tc.relispartition" lets partitions through from any schema,
  // since a partition may live outside its parent's schema.
  EXPECT_THAT(tableReads, ::testing::UnorderedElementsAre(
                              ::testing::AllOf(::testing::StartsWith("shop: "),
                                             ::testing::EndsWith("(table_schema in (?) or "
                                                                 "tc.relispartition) ORDER BY "
                                                               "TABLE_SCHEMA asc, TABLE_NAME asc "
                                                               "| BASE TABLE sales")),
                              ::testing::AllOf(::testing::StartsWith("crm: "),
                                             ::testing::EndsWith("| BASE TABLE public"))));
  // The records come in server order: shop's, then crm's.
  std::vector<std::string> tables;
  for (const Table& table : source.tables()) tables.push_back(table.TABLE_CATALOG);
  // The fake server ignores the schema condition and returns public.orders for shop as well. A
  // single record for shop shows that the source applies the rules to the rows again.
  EXPECT_THAT(tables, ElementsAre("shop", "crm"));
  const RuledTablesMap& map = selected.tables;
  // The records above follow the server's order, but the selection follows the rules: crm's table
  // belongs to rule 1 and so comes first.
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map[0].Rule->Seq, "1");
  EXPECT_EQ(map[0].Tables[0].Table->TABLE_NAME, "contacts");
  EXPECT_EQ(map[1].Tables[0].Table->TABLE_SCHEMA, "sales");
}

TEST_F(PgsqlSourceTest, BuildFailures) {
  // One way for a read to fail: `change` spoils a healthy server, and `message` is the whole error
  // text that must come out.
  struct Case {
    std::string name;
    std::function<void(Server&)> change;
    std::string database = "^shop$";
    std::string message;
  };
  // Two kinds of failure are told apart. A failed listing of databases ends like an empty one,
  // with the same general message, while a failed read of tables, columns or keys passes the
  // server's words on. A rule that matches no database leads to the message about tables, as no
  // table was read.
  const std::vector<Case> cases = {
      {"no database rows", [](Server& s) { s.answers[""]["pg_database"] = Databases({}); },
       "^shop$", "Failed to get databases from pgsql."},
      {"database query fails",
       [](Server& s) { s.answers[""]["pg_database"].error = "permission denied"; }, "^shop$",
       "Failed to get databases from pgsql."},
      {"no database named by a rule", [](Server&) {}, "^nowhere$",
       "Failed to get rows from information_schema.tables."},
      {"no table named by a rule",
       [](Server& s) { s.answers["shop"]["information_schema.tables"].rows.resize(0); },
       "^shop$", "Failed to get rows from information_schema.tables."},
      {"no column rows",
       [](Server& s) { s.answers["shop"]["information_schema.columns"].rows.clear(); },
       "^shop$", "Failed to get rows from information_schema.columns."},
      {"switching fails", [](Server& s) { s.refuse.push_back("shop"); }, "^shop$",
       "connection refused for shop"},
      {"tables query fails",
       [](Server& s) { s.answers["shop"]["information_schema.tables"].error = "ERROR: boom"; },
       "^shop$", "ERROR: boom"},
      {"columns query fails",
       [](Server& s) { s.answers["shop"]["information_schema.columns"].error = "ERROR: cols"; },
       "^shop$", "ERROR: cols"},
      {"key columns query fails",
       [](Server& s) {
         s.answers["shop"]["information_schema.key_column_usage"].error = "ERROR: keys";
       },
       "^shop$", "ERROR: keys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case, as the change of one case would otherwise still be in force in
    // the next.
    Server server = ShopServer();
    c.change(server);
    Config config;
    config.TableRules.push_back(Rule("1", c.database, ".*", ".*"));
    TestSource source(config, server);
    // Outside the try block on purpose of the cases: each of them still lets the first connection
    // open, so an error here is not the one being tested and fails the test by itself.
    source.InitDB();
    try {
      cddl::testing::ReadAndSelect(source, config, kNow);
      ADD_FAILURE() << "Build succeeded";
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST_F(PgsqlSourceTest, FailedSwitchLeavesNoConnection) {
  Server server = ShopServer();
  server.refuse.push_back("crm");
  Config config;
  TestSource source(config, server);
  source.InitDB();
  EXPECT_TRUE(source.connected());
  EXPECT_THROW(source.switchDB("crm"), Error);
  EXPECT_FALSE(source.connected());
  // Neither the old connection nor a half-made new one may be left behind.
  EXPECT_EQ(server.open, 0);
  // The old connection was closed before the new one was tried.
  EXPECT_THAT(server.log, ElementsAre("open ", "close "));
  // A listing asked for without a connection gives an empty list and does not crash.
  EXPECT_TRUE(source.Databases().empty());
}

TEST_F(PgsqlSourceTest, Listings) {
  Server server = ShopServer();
  // Replaces the answer of ShopServer(), because Schemas() selects the single column table_schema.
  // One row per table means that public comes twice, and the expectation below keeps both: the
  // source does not remove duplicates.
  server.answers["shop"]["information_schema.tables"] = {
      {"table_schema"}, {{"public"}, {"public"}, {"sales"}}, ""};
  server.answers["crm"]["information_schema.tables"] = {{"table_name"}, {{"contacts"}}, ""};
  // The key must be spelled exactly as the name appears in the statement: each part in double
  // quotes, and the quote inside we"ird doubled. A source that failed to quote it would find no
  // answer, and so no rows.
  const std::string weird = "\"public\".\"we\"\"ird\"";
  server.answers["crm"][weird] = {{"id", "note"}, {{"1", std::nullopt}}, ""};
  Config config;
  TestSource source(config, server);
  source.InitDB();
  EXPECT_THAT(source.Databases(), ElementsAre("postgres", "shop", "crm"));
  EXPECT_THAT(source.Schemas("shop"), ElementsAre("public", "public", "sales"));
  EXPECT_THAT(source.Tables("crm", "public"), ElementsAre("contacts"));
  std::vector<SampleRow> rows = source.Sample("crm", "public", "we\"ird", 5);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("id"), "1");
  // at() would throw for a missing column, so this checks two things: the column note is present,
  // and its value is NULL.
  EXPECT_EQ(rows[0].at("note"), std::nullopt);
  // A superset, because the log also holds the opening and closing of connections and the listing
  // of databases. The row limit is expected as a bound value, "| 5", not as part of the statement.
  EXPECT_THAT(
      server.log,
      ::testing::IsSupersetOf(std::vector<std::string>{
          "shop: SELECT table_schema FROM information_schema.tables WHERE table_type=? and "
           "table_catalog = ? and table_schema not in ('information_schema', 'pg_catalog') "
           "ORDER BY TABLE_SCHEMA asc, TABLE_NAME asc | BASE TABLE shop",
           "crm: SELECT table_name FROM information_schema.tables WHERE table_type=? and "
           "table_catalog = ? and table_schema = ? ORDER BY TABLE_SCHEMA asc, TABLE_NAME asc "
           "| BASE TABLE crm public",
          "crm: SELECT * FROM " + weird + " LIMIT ? | 5"}));
  // Failed statements give empty lists, reported by the access layer.
  server.answers["crm"]["information_schema.tables"].error = "ERROR: denied";
  server.answers["crm"]["\"public\".\"t\""].error = "ERROR: denied";
  EXPECT_TRUE(source.Schemas("crm").empty());
  EXPECT_TRUE(source.Tables("crm", "public").empty());
  EXPECT_TRUE(source.Sample("crm", "public", "t", 1).empty());
  // As the three lists above come back empty without an error, the report is the only trace of the
  // failed statements.
  EXPECT_THAT(reports_.str(), HasSubstr("ERROR: denied"));
  // A database that cannot be reached is an error, not an empty list.
  server.refuse.push_back("gone");
  // Here the connection already fails, so there is no statement to report; an empty list would
  // look like a database without tables.
  EXPECT_THROW(source.Schemas("gone"), Error);
  EXPECT_THROW(source.Tables("gone", "public"), Error);
  EXPECT_THROW(source.Sample("gone", "public", "t", 1), Error);
  source.Destroy();
  EXPECT_FALSE(source.connected());
}

// --- reading databases side by side ----------------------------------------

// Three databases of one table each: shop, crm and hr.
Server ThreeDatabases() {
  Server server;
  // The order is not alphabetical, so records that follow the server's list can be told from
  // records that were merely sorted.
  server.answers[""]["pg_database"] = Databases({"shop", "crm", "hr"});
  for (std::string name : {"shop", "crm", "hr"}) {
    auto& answers = server.answers[name];
    answers["information_schema.tables"] = {
        kTableColumns, {{name + "_t", "public", name, "0", "0"}}, ""};
    answers["information_schema.columns"] = {
        kColumnColumns,
        {{name, "public", name + "_t", "id", "1", std::nullopt, "NO", "integer", "32", "0",
          std::nullopt, "int4"},
         // A column of its own, so that the three tables are no shards.
         {name, "public", name + "_t", "v_" + name, "2", std::nullopt, "YES", "text",
          std::nullopt, std::nullopt, std::nullopt, "text"}},
        ""};
    answers["information_schema.key_column_usage"] = {
        kKeyColumns, {{name + "_t_pkey", name, "public", name + "_t", "id", "1"}}, ""};
  }
  return server;
}

// Every table of every database.
TableRule EveryTable() { return Rule("1", ".*", ".*", ".*"); }

// Runs reading and selecting together, so the text may come from either step.
std::string BuildError(TestSource& source, const Config& config) {
  return ErrorOf([&] { cddl::testing::ReadAndSelect(source, config, kNow); });
}

// shop's tables come back last of all, yet its records come first: the
// records are those of a read database after database.
TEST_F(PgsqlSourceTest, RecordsComeInDatabaseOrderWhateverFinishesFirst) {
  Server server = ThreeDatabases();
  support::Board& board = *server.board;
  // Holds back shop's first statement until crm and hr have been read to their last key column.
  // The test can finish only if the source reads the later databases while shop is still waiting;
  // one that reads a database at a time would wait here without end.
  server.beforeAnswer = [&](const std::string& database, const std::string& relation,
                            db::Connection&) {
    if (database == "shop" && relation == "information_schema.tables") {
      board.Await("done crm information_schema.key_column_usage");
      board.Await("done hr information_schema.key_column_usage");
    }
  };
  Config config;
  config.TableRules.push_back(EveryTable());
  TestSource source(config, server);
  source.InitDB();
  // Only the reading is run here, without selection, so the lists below show the records in the
  // order the source stored them.
  source.Build(kNow);

  std::vector<std::string> tables, columns, keys;
  for (const Table& t : source.tables()) tables.push_back(t.TABLE_NAME);
  for (const Column& c : source.columns()) columns.push_back(c.TABLE_NAME + "." + c.COLUMN_NAME);
  for (const KeyColumnUsage& k : source.keys()) keys.push_back(k.TABLE_NAME);
  EXPECT_THAT(tables, ElementsAre("shop_t", "crm_t", "hr_t"));
  EXPECT_THAT(columns, ElementsAre("shop_t.id", "shop_t.v_shop", "crm_t.id", "crm_t.v_crm",
                                   "hr_t.id", "hr_t.v_hr"));
  EXPECT_THAT(keys, ElementsAre("shop_t", "crm_t", "hr_t"));
  // One connection for each of the three databases is the limit; a second connection to any of
  // them must wait for a free place.
  EXPECT_LE(server.mostOpen, 3);
  EXPECT_EQ(server.open, 1);  // the last database's, kept
}

// When several statements fail, the run ends with the failure a read
// database after database would have met first; statements after a
// failure stop, interrupted and unreported.
TEST_F(PgsqlSourceTest, TheFirstFailureInDatabaseOrderEndsTheRun) {
  using Hook = std::function<void(Server&, const std::string&, const std::string&,
                                  db::Connection&)>;
  // `change` decides what fails and `hook` decides when, by holding statements back until another
  // event has been posted. That makes each interleaving repeatable without sleeping.
  struct Case {
    std::string name;
    std::function<void(Server&)> change;
    Hook hook;
    std::string message;
    std::vector<std::string> neverSent;  // relations no database was asked for
    std::vector<std::string> unreported;
  };
  const std::string kTables = "information_schema.tables";
  const std::string kColumns = "information_schema.columns";
  const std::string kKeys = "information_schema.key_column_usage";
  const std::vector<Case> cases = {
      {"a later database fails first",
       [&](Server& s) {
         s.answers["crm"][kColumns].error = "ERROR: crm columns";
         s.answers["shop"][kTables].error = "ERROR: shop tables";
       },
       [&](Server& s, const std::string& database, const std::string& relation, db::Connection&) {
         // shop's tables fail only once crm's columns have failed.
         if (database == "shop" && relation == kTables) s.board->Await("failing crm columns");
         // Posted from the hook, just before execute() throws, so shop's failure follows crm's
         // closely. Whichever of the two is noticed first, shop's must win because shop comes
         // first in the list.
         if (database == "crm" && relation == kColumns) s.board->Post("failing crm columns");
       },
       "ERROR: shop tables",
       {},
       {}},
      {"a failure stops the databases after it",
       [&](Server& s) { s.answers["shop"][kTables].error = "ERROR: shop tables"; },
       [&](Server& s, const std::string& database, const std::string& relation,
           db::Connection& connection) {
         // Only the tables statements are held. The columns and keys come after them, so if the
         // source stops in time those relations are never asked for.
         if (relation != kTables) return;
         if (database == "shop") {
           // shop fails only once both other databases are known to be inside a statement.
           // Otherwise they might not have started, and nothing would be left to interrupt.
           s.board->Await("crm tables waiting");
           s.board->Await("hr tables waiting");
           return;
         }
         s.board->Post(database + " tables waiting");
         // Nothing posts "never", so this wait can end only through an interruption of the
         // connection passed along. execute() then finds Interrupted() set and throws.
         s.board->Await("never", &connection);
       },
       "ERROR: shop tables",
       {kColumns, kKeys},
       {"crm", "hr"}},
      {"an earlier statement failing after a later database could not be opened",
       [&](Server& s) {
         s.refuse.push_back("crm");
         s.answers["shop"][kKeys].error = "ERROR: shop keys";
       },
       [&](Server& s, const std::string& database, const std::string& relation, db::Connection&) {
         // shop's tables and columns succeed, and its keys fail only after crm has been refused.
         // The refusal happened earlier in time, yet shop comes earlier in the list, so its error
         // is the one to report.
         if (database == "shop" && relation == kKeys) s.board->Await("refused crm");
       },
       "ERROR: shop keys",
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share the fixture's stream, so it is emptied to keep the reports of one case out
    // of the checks of the next.
    reports_.str("");
    Server server = ThreeDatabases();
    c.change(server);
    // Captures the server and the case by reference. Both are declared before the source and so
    // outlive it and the connections it still holds.
    server.beforeAnswer = [&](const std::string& database, const std::string& relation,
                              db::Connection& connection) {
      c.hook(server, database, relation, connection);
    };
    Config config;
    config.TableRules.push_back(EveryTable());
    TestSource source(config, server);
    source.InitDB();
    EXPECT_EQ(BuildError(source, config), c.message);
    for (const std::string& relation : c.neverSent)
      for (const std::string& entry : server.Log())
        EXPECT_THAT(entry, Not(HasSubstr(relation)));
    // Reports name the database in front of a colon, so no such text for crm or hr means that
    // their interrupted statements were not reported as failures.
    for (const std::string& database : c.unreported)
      EXPECT_THAT(reports_.str(), Not(HasSubstr(database + ":")));
    EXPECT_THAT(reports_.str(), Not(HasSubstr("closed the connection")));
    EXPECT_LE(server.mostOpen, 3);
  }
}

// Many databases: never more than three connections, every database read,
// one connection left, records in server order.
TEST_F(PgsqlSourceTest, ManyDatabasesOnAtMostThreeConnections) {
  Server server;
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) names.push_back(fmt::format("db{}", i));
  server.answers[""]["pg_database"] = Databases(names);
  // No answer is set for the key columns: an unknown relation reads as empty, and a table without
  // keys is no error.
  for (const std::string& name : names) {
    server.answers[name]["information_schema.tables"] = {
        kTableColumns, {{"t", "public", name, "0", "0"}}, ""};
    server.answers[name]["information_schema.columns"] = {
        kColumnColumns,
        {{name, "public", "t", "id_" + name, "1", std::nullopt, "NO", "integer", "32", "0",
          std::nullopt, "int4"}},
        ""};
  }
  Config config;
  config.TableRules.push_back(EveryTable());
  TestSource source(config, server);
  source.InitDB();
  source.Build(kNow);
  std::vector<std::string> catalogs;
  for (const Table& t : source.tables()) catalogs.push_back(t.TABLE_CATALOG);
  // The names db0 to db9 in the server's order, whatever order the ten reads finished in.
  EXPECT_EQ(catalogs, names);
  EXPECT_EQ(source.columns().size(), names.size());
  EXPECT_LE(server.mostOpen, 3);
  EXPECT_EQ(server.open, 1);
  // One connection to a database reads its tables, and a second may join for columns and keys, so
  // two openings are the most. The prefix "open db" leaves out the first connection, which has a
  // different entry.
  for (const std::string& entry : server.Log())
    if (entry.starts_with("open db")) EXPECT_LE(std::count(server.log.begin(), server.log.end(), entry), 2);
}

// --- against the real server that scripts/test.sh starts -------------------

class PgsqlRealServer : public ::testing::Test {
 protected:
  // A fixed name that SetUp() drops and creates again for each test. Two tests of this fixture
  // running at once against the same server would therefore remove each other's database.
  static constexpr const char* kDatabase = "cddl_unit_pgsql";

  void SetUp() override {
    const char* port = std::getenv("CDDL_PG_PORT");
    // Leaves before `params_` is filled. TearDown() still runs after a skip and uses the port to
    // tell whether there is anything on a server to clean up.
    if (port == nullptr || *port == '\0') GTEST_SKIP() << "CDDL_PG_PORT is not set";
    const char* password = std::getenv("CDDL_PG_ADMIN_PASSWORD");
    params_ = {.host = "127.0.0.1",
               .port = std::atoi(port),
               .user = "postgres",
               .password = password ? password : "adminpw",
               .database = "postgres",
               .timeoutSeconds = 30};
    db::Connection::SetReportStream(&reports_);
    // Connected to postgres, because a server refuses to drop the database that the session itself
    // is using. FORCE ends sessions left over from a run that was cut off, which would otherwise
    // block the drop.
    auto admin = db::PgConnection::Open(params_);
    Exec(*admin, fmt::format("DROP DATABASE IF EXISTS {} WITH (FORCE)", kDatabase));
    Exec(*admin, fmt::format("CREATE DATABASE {}", kDatabase));
    auto fixture = Open(kDatabase);
    // Each object is there for one check: a mixed-case table with 500 rows for sizes and limits,
    // bit columns of 12 and 40 bits for the type mapping, names with a blank and both kinds of
    // quotes, a NULL beside an empty string, a unique constraint not named like a primary key, and
    // a table without rows. They are sent one statement at a time.
    for (const char* sql : {
             "CREATE TABLE \"MixedCase\" (id int PRIMARY KEY, flags bit(12), wide bit varying(40))",
             "INSERT INTO \"MixedCase\" SELECT g, B'101010101010', B'1' FROM generate_series(1, 500) g",
             "CREATE SCHEMA \"odd schema\"",
             "CREATE TABLE \"odd schema\".\"it's \"\"x\"\"\" (k text, v text, CONSTRAINT k_pk UNIQUE (k))",
             "INSERT INTO \"odd schema\".\"it's \"\"x\"\"\" VALUES ('a', NULL), ('b', '')",
             "CREATE TABLE public.empty (id int)",
         })
      Exec(*fixture, sql);
  }

  void TearDown() override {
    if (params_.port != 0) {
      auto admin = db::PgConnection::Open(params_);
      // The roles own nothing in any database, so the server does not refuse to drop them while
      // the test database still exists.
      for (const std::string& role : roles_) Exec(*admin, fmt::format("DROP ROLE {}", role));
      Exec(*admin, fmt::format("DROP DATABASE IF EXISTS {} WITH (FORCE)", kDatabase));
    }
    // Done last, as the clean-up above still sends statements that may be reported.
    db::Connection::SetReportStream(nullptr);
  }

  // Logins for the database the connection falls back to; neither has a
  // database of its own. The test server's host rules refuse kNoPostgres
  // on database postgres (tests/servers/postgres.sh keeps that rule, so
  // that no test rewrites rules the tests beside it share).
  static constexpr const char* kLoginOnly = "cddl_unit_login_only";
  static constexpr const char* kNoPostgres = "cddl_unit_no_postgres";
  static constexpr const char* kLoginPassword = "login-pw";

  db::ConnectParams CreateLogin(const char* role) {
    auto admin = db::PgConnection::Open(params_);
    // Removes a role left behind by a run that ended before its TearDown().
    Exec(*admin, fmt::format("DROP ROLE IF EXISTS {}", role));
    // Role names and passwords cannot be bound as parameters in CREATE ROLE, so they are written
    // into the text. The names are unquoted and in lower case, so the server keeps them exactly as
    // they are used to log in.
    Exec(*admin, fmt::format("CREATE ROLE {} LOGIN PASSWORD '{}'", role, kLoginPassword));
    roles_.push_back(role);
    db::ConnectParams login = params_;
    login.user = role;
    login.password = kLoginPassword;
    // With no database named, PgConnection::Open() goes through its fallbacks, which is what the
    // login tests are about.
    login.database.clear();
    return login;
  }

  std::unique_ptr<db::PgConnection> Open(const std::string& database) {
    db::ConnectParams params = params_;
    params.database = database;
    return db::PgConnection::Open(params);
  }

  // The reader ignores its rows, so this serves for statements that return none; a failure still
  // comes out as an Error.
  static void Exec(db::Connection& connection, const std::string& sql) {
    connection.Query(sql, {}, [](const db::Rows&) {});
  }

  // Every row as texts, "NULL" for SQL NULL.
  static std::vector<std::string> Rows(db::Connection& connection, const std::string& sql,
                                       std::vector<db::Param> args = {}) {
    std::vector<std::string> out;
    connection.Query(sql, args, [&](const db::Rows& rows) {
      std::string row;
      for (size_t i = 0; i < rows.Columns().size(); ++i) {
        if (i) row += "|";
        // Shows a row as "a=1|b=NULL". An empty string stays visible as "d=", apart from NULL, but
        // the text 'NULL' would look the same as SQL NULL.
        row += rows.Columns()[i] + "=" + std::string(rows.Get(i).value_or("NULL"));
      }
      out.push_back(row);
    });
    return out;
  }

  Config SourceConfig() {
    Config config;
    config.DBType = DBSourceType::PgSQL;
    config.DBHost = params_.host;
    config.DBPort = params_.port;
    config.DBUser = params_.user;
    config.DBPassword = params_.password;
    config.DBTimeoutSeconds = 30;
    return config;
  }

  // The error of a source that connects as `login`: of kind Connect, and
  // reported as it happens.
  std::string FailureToConnect(const db::ConnectParams& login) {
    // Only the user and password are taken from `login`. Host and port are the fixture's, and the
    // database is not passed on, so the source picks it itself.
    Config config = SourceConfig();
    config.DBUser = login.user;
    config.DBPassword = login.password;
    PostgreSQLSource source(config);
    try {
      source.InitDB();
      ADD_FAILURE() << "connected as " << login.user;
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::Connect);
      return error.what();
    }
    return "";
  }

  db::ConnectParams params_;
  std::ostringstream reports_;
  std::vector<std::string> roles_;  // made by CreateLogin, dropped in TearDown
};

TEST_F(PgsqlRealServer, BoundValuesTravelAsText) {
  auto connection = Open(kDatabase);
  using List = std::vector<std::string>;
  // Text that would end the literal and drop the table if it were pasted into the statement. The
  // count of 500 at the end of the test shows that the table is still there.
  const std::string hostile = "x'); DROP TABLE \"MixedCase\"; --";
  // The number is beyond 32 bits, so it shows that the full 64-bit value gets through: -9000000000
  // + 1 is -8999999999. The question mark inside quotes is text and takes no parameter.
  EXPECT_THAT(Rows(*connection, "SELECT ?::text AS a, ?::bigint + 1 AS b, NULL AS c, '' AS d, '?' AS e",
                   {hostile, int64_t{-9000000000}}),
              ElementsAre("a=" + hostile + "|b=-8999999999|c=NULL|d=|e=?"));
  const std::string values = "SELECT x FROM (VALUES ('a'), ('b'), ('c')) v(x) WHERE x in ? ORDER BY x";
  EXPECT_THAT(Rows(*connection, values, {List{"c", "a", "zz"}}), ElementsAre("x=a", "x=c"));
  // An empty list is expanded to "in (NULL)", which is true for no row. So the statement stays
  // valid and gives nothing, where "in ()" would be a syntax error.
  EXPECT_THAT(Rows(*connection, values, {List{}}), ElementsAre());
  EXPECT_THAT(Rows(*connection, "SELECT count(*) AS n FROM \"MixedCase\""), ElementsAre("n=500"));
}

TEST_F(PgsqlRealServer, FailuresCarryTheServersWords) {
  auto connection = Open(kDatabase);
  try {
    Rows(*connection, "SELECT * FROM nope WHERE a = ?", {std::string("v")});
    ADD_FAILURE() << "the statement succeeded";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "ERROR: relation \"nope\" does not exist (SQLSTATE 42P01)");
  }
  EXPECT_THAT(reports_.str(), HasSubstr("[error] ERROR: relation \"nope\" does not exist"));
  // In the report the bound value stands in place of the question mark, so the statement can be
  // read and run again as it is.
  EXPECT_THAT(reports_.str(), HasSubstr("SELECT * FROM nope WHERE a = 'v'"));

  // The statement timeout is the configured one.
  db::ConnectParams quick = params_;
  quick.database = kDatabase;
  // One second becomes a statement_timeout of 1000 ms in the connection string, so the server
  // itself ends the three-second sleep and the error carries its words.
  quick.timeoutSeconds = 1;
  auto impatient = db::PgConnection::Open(quick);
  try {
    Rows(*impatient, "SELECT pg_sleep(3)");
    ADD_FAILURE() << "the statement outlived the timeout";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr("statement timeout"));
  }

  db::ConnectParams wrong = params_;
  // Quotes, blanks and a trailing backslash would break a connection string built without quoting.
  // The server's own refusal in the message shows that the string was parsed and the login tried.
  wrong.password = "not the 'password' \\";
  std::string message = FailureToConnect(wrong);
  EXPECT_THAT(message, HasSubstr("password authentication failed for user \"postgres\""));
  EXPECT_THAT(message, Not(HasSubstr(wrong.password)));
  EXPECT_THAT(reports_.str(), HasSubstr("failed to initialize database, got error connection to server"));
  EXPECT_THAT(reports_.str(), Not(HasSubstr(wrong.password)));
}

TEST_F(PgsqlRealServer, SilentServerIsGivenUp) {
  db::ConnectParams quick = params_;
  quick.database = kDatabase;
  quick.timeoutSeconds = 1;
  auto connection = db::PgConnection::Open(quick);
  std::vector<std::string> pid = Rows(*connection, "SELECT pg_backend_pid() AS pid");
  ASSERT_EQ(pid.size(), 1u);
  // The row reads "pid=1234", so the number starts after four characters.
  pid_t backend = std::stoi(pid[0].substr(4));
  // A stopped backend answers nothing, not even its own statement timeout.
  if (::kill(backend, SIGSTOP) != 0) GTEST_SKIP() << "cannot stop the server process";
  // The error is caught here, so the process is continued afterwards. A backend left stopped would
  // not react to the forced drop of the database in TearDown().
  try {
    Rows(*connection, "SELECT 1");
    ADD_FAILURE() << "a stopped server answered";
  } catch (const Error& error) {
    // The client's own limit, 3 s here, is longer than the statement timeout of 1 s, so a server
    // that still works can report its timeout first.
    EXPECT_EQ(std::string(error.what()), "no answer from the server within 3 s");
  }
  ::kill(backend, SIGCONT);
}

TEST_F(PgsqlRealServer, SourceListingsAndBuild) {
  Config config = SourceConfig();
  config.TableRules.push_back(Rule("1", std::string("^") + kDatabase + "$", ".*", ".*"));
  PostgreSQLSource source(config);
  // The server has a database named after the user postgres.
  source.InitDB();
  EXPECT_THAT(source.Databases(), ::testing::Contains(kDatabase));
  EXPECT_THAT(source.Databases(), Not(::testing::Contains("template1")));
  // One entry per table: public appears twice for MixedCase and empty.
  EXPECT_THAT(source.Schemas(kDatabase), ElementsAre("odd schema", "public", "public"));
  // Byte order, in which upper case comes before lower case; a dictionary order would put empty
  // first.
  EXPECT_THAT(source.Tables(kDatabase, "public"), ElementsAre("MixedCase", "empty"));
  std::vector<SampleRow> rows = source.Sample(kDatabase, "odd schema", "it's \"x\"", 5);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("k"), "a");
  EXPECT_EQ(rows[0].at("v"), std::nullopt);
  EXPECT_EQ(rows[1].at("v"), "");
  EXPECT_EQ(source.Sample(kDatabase, "public", "MixedCase", 3).size(), 3u);

  Selection selected = cddl::testing::ReadAndSelect(source, config, kNow);
  const RuledTablesMap& map = selected.tables;
  ASSERT_EQ(map.size(), 1u);
  std::map<std::string, const TableColumns*> byName;
  // Keys have the form schema__table. The pointers lead into `selected`, which must outlive this
  // map.
  for (const TableColumns& table : map[0].Tables)
    byName[table.Table->GetSchemaPrefixedTableName()] = &table;
  ASSERT_EQ(byName.size(), 3u);
  const TableColumns& mixed = *byName.at("public__MixedCase");
  // Sizes of names that need quoting are read, not refused.
  EXPECT_GT(mixed.Table->DATA_LENGTH, 8192u);
  // The index of the primary key; its size is also asked for by a quoted name.
  EXPECT_GT(mixed.Table->INDEX_LENGTH, 0u);
  ASSERT_EQ(mixed.Columns.size(), 3u);
  ASSERT_EQ(mixed.PrimaryKCU.size(), 1u);
  EXPECT_EQ(mixed.PrimaryKCU[0]->CONSTRAINT_NAME, "MixedCase_pkey");
  EXPECT_TRUE(mixed.PrimaryKCU[0]->IS_PRIMARY_KEY);
  Table table;
  // The integer type follows the number of bits: 12 bits fit into a SMALLINT of 16, while the 40
  // bits of the next column are more than 32 and need a BIGINT.
  EXPECT_EQ(cddl::testing::CorvaneLine(MapPostgreSQLColumn(table, *mixed.Columns[1], {})),
            "  `flags` SMALLINT NULL  COMMENT \"\"");
  EXPECT_EQ(cddl::testing::FlinkLine(MapPostgreSQLColumn(table, *mixed.Columns[2], {})),
            "  `wide` BIGINT NULL");
  const TableColumns& odd = *byName.at("odd schema__it's \"x\"");
  ASSERT_EQ(odd.UniqueKCU.size(), 1u);
  EXPECT_EQ(odd.UniqueKCU[0]->CONSTRAINT_NAME, "k_pk");
  // A table that never held a row has no pages yet, so zero is a real size and not a failed read.
  EXPECT_EQ(byName.at("public__empty")->Table->DATA_LENGTH, 0u);
}

// A login with no database of its own, and no database named: the server's
// default (the login's name) does not exist, so "postgres" is next.
TEST_F(PgsqlRealServer, ALoginWithoutADatabaseLandsOnPostgres) {
  db::ConnectParams login = CreateLogin(kLoginOnly);
  // Drops what setting up the database and the role may have reported, so that the check below
  // sees only this connection.
  reports_.str("");
  auto connection = db::PgConnection::Open(login);
  EXPECT_THAT(Rows(*connection, "SELECT current_database() AS db, current_user AS who"),
              ElementsAre(fmt::format("db=postgres|who={}", kLoginOnly)));
  // The missing database on the way is no failure to report.
  EXPECT_THAT(reports_.str(), Not(HasSubstr("failed")));

  // The source connects the same way and lists what the login may see.
  Config config = SourceConfig();
  config.DBUser = login.user;
  config.DBPassword = login.password;
  PostgreSQLSource source(config);
  source.InitDB();
  // The list of databases can be read by any role, so the login sees the test database although it
  // does not own it.
  EXPECT_THAT(source.Databases(), ::testing::Contains(kDatabase));
}

// Only a missing database moves on: "postgres" refused for this login ends
// the attempts there, and the error tells each one.
TEST_F(PgsqlRealServer, AFallbackRefusedReportsEveryAttempt) {
  db::ConnectParams login = CreateLogin(kNoPostgres);
  reports_.str("");
  std::string message = FailureToConnect(login);
  // The attempts are told in the order they were made: first the database with the login's own
  // name, which does not exist, then postgres, which refuses the login.
  EXPECT_THAT(message,
              ::testing::StartsWith(fmt::format("tried database \"{}\": ", kNoPostgres)));
  EXPECT_THAT(message,
              HasSubstr(fmt::format("FATAL:  database \"{}\" does not exist; ", kNoPostgres)));
  EXPECT_THAT(message, HasSubstr("; database \"postgres\": "));
  EXPECT_THAT(message, HasSubstr(fmt::format("pg_hba.conf rejects connection for host "
                                             "\"127.0.0.1\", user \"{}\", database \"postgres\"",
                                             kNoPostgres)));
  EXPECT_THAT(message, Not(HasSubstr("template1")));
  EXPECT_THAT(message, Not(HasSubstr("SQLSTATE")));
  EXPECT_THAT(message, Not(HasSubstr("LOCATION")));
  // The text thrown and the text reported are the same, so the report alone tells of both
  // attempts.
  EXPECT_THAT(reports_.str(), HasSubstr("failed to initialize database, got error " + message));

  // A database named is the only one tried.
  db::ConnectParams named = login;
  // A named database leaves no fallback to try, so the message is the plain one for a single
  // attempt, without the list of databases tried.
  named.database = "postgres";
  try {
    db::PgConnection::Open(named);
    ADD_FAILURE() << "connected";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), ::testing::StartsWith("connection to server at \"127.0.0.1\""));
    EXPECT_THAT(error.what(), HasSubstr("pg_hba.conf rejects connection"));
    EXPECT_THAT(error.what(), Not(HasSubstr("tried")));
  }
}

// A wrong password fails the first attempt; trying other databases would
// only repeat it.
TEST_F(PgsqlRealServer, AWrongPasswordIsReportedOnce) {
  db::ConnectParams login = CreateLogin(kLoginOnly);
  login.password = "not-the-password";
  reports_.str("");
  std::string message = FailureToConnect(login);
  // Compared whole, so a "tried database" prefix or a second attempt appended to it would fail the
  // test.
  EXPECT_EQ(message, fmt::format("connection to server at \"127.0.0.1\", port {} failed: "
                                 "FATAL:  password authentication failed for user \"{}\"",
                                 params_.port, kLoginOnly));
  // The stream must hold exactly this one line: reporting in both the connection and the source
  // would show up as a second one.
  EXPECT_EQ(reports_.str(), "failed to initialize database, got error " + message + "\n");
}

}  // namespace
}  // namespace cddl
