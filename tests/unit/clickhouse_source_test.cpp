// ClickHouseSource: which statements it sends to current and old servers,
// how it reads their rows into the records, its failures, and its column
// lines; against an in-test connection answering from a table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "common/error.h"
#include "common/text.h"
#include "db/clickhouse/types.h"
#include "select/selection.h"
#include "scripted_connection.h"
#include "source/clickhouse.h"
#include "error_of.h"

namespace cddl {
namespace {

// A fixed instant handed to both Build and Select, so that no result here depends on the clock of
// the machine running the tests.
const Time kNow = Time::Local(1700000000);

using testing::Cell;
using testing::ScriptedConnection;
using testing::ScriptedResult;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The statements of a current server: the test connection answers them
// as the source writes them; what they must say is checked on their own.
const ClickHouseSource::Statements kCurrent = ClickHouseSource::CatalogStatements({});
// References into kCurrent, so kCurrent has to stay defined above them: objects of one translation
// unit are initialised in the order they are written. They serve as keys of the scripted answers,
// so a reworded statement still finds its answer and fails only the tests that check its text.
const std::string& kTables = kCurrent.tables;
const std::string& kViews = kCurrent.views;
const std::string& kColumns = kCurrent.columns;
// The probe is spelled out here instead of being taken from the source, so its text has to match
// what the source sends character for character. The names it returns decide which catalog columns
// the later statements may use; a name left out of the answer counts as missing on that server.
constexpr const char* kProbeColumns =
    "select name from system.columns where database = 'system' and table = 'tables' and "
    "name in ('uuid', 'total_rows', 'comment', 'table')";
// One row means the server has information_schema and the columns statement joins it; no row leads
// to the statement over system.columns alone.
constexpr const char* kProbeDatabase =
    "select name from system.databases where name = 'information_schema'";
// The answer decides how the catalog is read. If a listed database cannot match a rule, the
// statements are restricted to those that can; if every one matches, the unrestricted texts are
// sent.
constexpr const char* kDatabases =
    "SELECT name FROM system.databases where name not in ('information_schema', "
    "'INFORMATION_SCHEMA', 'system')";

// The link between a materialized view and its storage table: CurrentViews returns this value as
// the view's uuid, and the storage table's name is ".inner_id." followed by the same value. The
// two must agree or the storage table cannot be given its view's name.
constexpr const char* kUuid = "5f3c1a2e-7b4d-4e8f-9a01-23456789abcd";
const std::string kStorage = std::string(".inner_id.") + kUuid;

// Opens the inherited record lists to the tests, so they can check what Build stored before Select
// picks from it and groups it by rule.
class TestSource : public ClickHouseSource {
 public:
  TestSource(Config& config, std::unique_ptr<db::Connection> connection)
      : ClickHouseSource(config, std::move(connection)) {}
  const std::deque<Column>& columns() const { return columns_; }
  const std::deque<KeyColumnUsage>& keys() const { return keyColumns_; }
};

// Tests edit these rows by index, so their order and the cell order are part of the contract: row
// 0 is the storage table, rows 1 and 4 have the engines Build drops, cell 4 is the engine and cell
// 5 the comment. The logs row shows a table without a match in the parts join: a null row count,
// empty joined names and zero sizes.
ScriptedResult CurrentTables() {
  return {{"table_catalog", "table_schema", "table_name", "table_rows", "engine", "table_comment",
           "b.table", "b.database", "index_length", "data_length", "create_time"},
          {{"shop", "shop", kStorage, "40", "SummingMergeTree", "", kStorage, "shop", "64", "2048",
            "2023-01-02"},
           {"shop", "shop", "events", "10", "ReplicatedMergeTree", "", "events", "shop", "8", "512",
            "2023-02-03"},
           {"shop", "shop", "logs", std::nullopt, "TinyLog", "", "", "", "0", "0", "1970-01-01"},
           {"shop", "shop", "orders", "1000", "MergeTree", "main", "orders", "shop", "100",
            "123456", "2023-05-06"},
           {"shop", "shop", "states", "5", "AggregatingMergeTree", "", "states", "shop", "8", "256",
            "2023-05-06"}}};
}

// The comment is a parameter because an empty one takes a different path: the storage table then
// keeps the comment of its own row.
ScriptedResult CurrentViews(const std::string& comment = "daily totals") {
  return {{"uuid", "table_catalog", "table_schema", "table_name", "table_comment"},
          {{kUuid, "shop", "shop", "daily", comment}}};
}

// Columns as a current server's join gives them: lower- and upper-case
// duplicates, system.columns' own, sorted by position across tables.
ScriptedResult CurrentColumns(const std::string& nullableText = "1") {
  // Twenty-four names that must line up with the twenty-four cells built by the row helper below.
  // The view-column test overwrites cells 2, 12 and 15, which are table_name, TABLE_NAME and
  // table, so inserting a name before them means changing those indexes too.
  std::vector<std::string> names{
      "table_catalog", "table_schema", "table_name", "column_name", "ordinal_position",
      "column_default", "is_nullable", "data_type", "numeric_precision", "numeric_scale",
      "column_comment", "column_type", "TABLE_NAME", "COLUMN_NAME", "database", "table", "name",
      "type", "position", "comment", "is_in_partition_key", "is_in_sorting_key",
      "is_in_sampling_key", "b.numeric_precision"};
  // Fills both sides of the join from one set of arguments, so the duplicated columns cannot
  // disagree. The key argument goes to is_in_sorting_key, the flag from which the expected primary
  // keys follow; the partition and sampling flags stay "0".
  auto row = [&](std::string table, std::string name, std::string position, std::string type,
                 Cell precision, Cell scale, std::string key, std::string def = "") {
    // Keeps one row set in one spelling. With "1", a Nullable type gives "1" and any other type
    // "0"; with "YES", a Nullable type gives "YES" and any other type "NO".
    std::string nullable = type.starts_with("Nullable(") ? nullableText
                           : nullableText == "YES"       ? "NO"
                                                         : "0";
    return std::vector<Cell>{"shop", "shop", table, name, position, def, nullable, type,
                             precision, scale, "c:" + name, type, table, name, "shop", table,
                             name, type, position, "c:" + name, "0", key, "0", precision};
  };
  // The rows run by position, 1 1 1 2 2 3 3, so the columns of one table are not adjacent. A
  // reader that assumed one block per table would put together wrong column lists.
  return {names,
          {row(kStorage, "day", "1", "Date", std::nullopt, std::nullopt, "1"),
           row("orders", "id", "1", "UInt64", "64", "0", "1"),
           row("logs", "msg", "1", "String", std::nullopt, std::nullopt, "0"),
           row(kStorage, "shop_id", "2", "UInt32", "32", "0", "1"),
           row("orders", "amount", "2", "Nullable(Decimal(40, 10))", "40", "10", "0"),
           row("orders", "tag", "3", "Nullable(String)", std::nullopt, std::nullopt, "1"),
           row(kStorage, "total", "3", "UInt64", "64", "0", "0")}};
}

// Holds one rule that selects everything in the database shop, a source over a scripted
// connection, and the result of the last read. Tests call Source to set up the answers, then Read
// or BuildError, then inspect selection_, the source's records or the connection's calls.
class ClickHouseSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The report stream is a static setting of the connection class, not of one connection, so it
    // outlives a test unless it is reset.
    db::Connection::SetReportStream(&report_);
    config_.UseDecimalV3 = true;
    // The single rule of the run. Its anchored database pattern matches "shop" but not "logs",
    // which is what the narrowing test relies on.
    TableRule& rule = config_.TableRules.emplace_back();
    rule.Seq = "1";
    rule.DatabasePattern = "^shop$";
    rule.SchemaPattern = ".*";  // as loaded: catalog and schema are one
    rule.TablePattern = ".*";
  }
  // Must run before report_ is destroyed with the fixture; otherwise the static setting would keep
  // pointing at a dead stream in the next test.
  void TearDown() override { db::Connection::SetReportStream(nullptr); }

  // A source whose connection answers as a current server, then `change`.
  TestSource& Source(const std::function<void(ScriptedConnection&)>& change = {}) {
    auto connection = std::make_unique<ScriptedConnection>();
    // All four probed names are present, so the source takes the statements of kCurrent, for which
    // the answers below are stored.
    connection->answers[kProbeColumns] = {
        {"name"}, {{"uuid"}, {"total_rows"}, {"comment"}, {"table"}}};
    connection->answers[kProbeDatabase] = {{"name"}, {{"information_schema"}}};
    // The only database listed is one the rule selects, so there is nothing to leave out and the
    // source sends the statements without a database list.
    connection->answers[kDatabases] = {{"name"}, {{"shop"}}};
    connection->answers[kTables] = CurrentTables();
    connection->answers[kViews] = CurrentViews();
    connection->answers[kColumns] = CurrentColumns();
    // Runs after the defaults are in place and before the source gets the connection, so a test
    // can edit single cells, replace whole answers or add new ones.
    if (change) change(*connection);
    // Taken before the move, because the unique_ptr is empty afterwards. The source owns the
    // connection, so this pointer is good until the next call of Source or the end of the test.
    connection_ = connection.get();
    // Replaces any earlier source and with it that source's connection. References returned by an
    // earlier call dangle from here on, so a test that needs earlier results has to copy them
    // first.
    source_ = std::make_unique<TestSource>(config_, std::move(connection));
    return *source_;
  }

  // Reads the catalog and selects from it, as a run does.
  void Read(TestSource& source) { selection_ = Select(config_, source.Build(kNow), kNow); }

  // Covers the whole read, so an error from the selection step is caught as well as one from
  // Build.
  std::string BuildError(TestSource& source) {
    return ErrorOf([&] { Read(source); });
  }

  // The selected tables as "name(engine): column, column | key, key".
  std::vector<std::string> Selected(TestSource&) {
    // Works from selection_, which the last Read filled; the unnamed source parameter is not
    // consulted. A table without keys ends in a bare bar, as in "logs(TinyLog): msg |".
    std::vector<std::string> out;
    for (const RuledTables& ruled : selection_.tables)
      for (const TableColumns& table : ruled.Tables) {
        std::string text = table.Table->TABLE_NAME + "(" + table.Table->ENGINE + "):";
        // Columns and keys are printed in the order the selection holds them, so comparing the
        // text also checks their order.
        for (const Column* column : table.Columns) text += " " + column->COLUMN_NAME;
        text += " |";
        for (const KeyColumnUsage* key : table.PrimaryKCU) text += " " + key->COLUMN_NAME;
        out.push_back(text);
      }
    return out;
  }

  Config config_;
  Selection selection_;
  std::ostringstream report_;
  ScriptedConnection* connection_ = nullptr;
  std::unique_ptr<TestSource> source_;
};

TEST_F(ClickHouseSourceTest, NoSpecialFlinkOptions) {
  // Built without a connection: the answer about special options depends on nothing read from a
  // server.
  ClickHouseSource source(config_);
  EXPECT_EQ(source.GetFlinkSpecialProps(config_.TableRules[0]), std::nullopt);
}

// The items of the select list that opens `sql` (up to the " from" at its
// own level), each as "expression as alias" or as it stands.
std::vector<std::string> SelectList(std::string_view sql) {
  // Finds the first lower-case "select ", so passing a statement from its subquery onwards yields
  // the subquery's list. An opening parenthesis before that word is skipped, and the depth then
  // counts from inside the subquery.
  size_t at = sql.find("select ");
  EXPECT_NE(at, std::string_view::npos) << sql;
  // EXPECT_NE records a failure but does not leave the function, so without this return the scan
  // would start from a meaningless offset.
  if (at == std::string_view::npos) return {};
  // Starts with one empty item, because the first expression has no comma before it to open one.
  std::vector<std::string> items(1);
  // Counts open parentheses. Commas and a "from" inside a call or a nested select belong to the
  // current item and neither split nor end the list.
  int depth = 0;
  // The 7 is the length of "select " with its trailing space.
  for (size_t i = at + 7; i < sql.size(); ++i) {
    char c = sql[i];
    // Checked before whitespace is normalised below, hence the two spellings: the statements put
    // "from" either after a space or at the start of a line.
    if (depth == 0 && (sql.substr(i, 6) == " from " || sql.substr(i, 6) == "\nfrom ")) break;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      items.emplace_back();
      continue;
    }
    if (c == '\n' || c == '\t') c = ' ';
    // Collapses runs of whitespace to one space and drops it at the start of an item, so that line
    // breaks and tabs in the statement do not matter. "a.x as x,\n\tb.y" gives "a.x as x" and
    // "b.y".
    if (c == ' ' && (items.back().empty() || items.back().back() == ' ')) continue;
    items.back() += c;
  }
  // At most one space can be left at an item's end, from whitespace that stood before a comma or
  // the closing "from".
  for (std::string& item : items)
    while (!item.empty() && item.back() == ' ') item.pop_back();
  return items;
}

// The aliases (or the items themselves) of a select list, in order.
std::vector<std::string> Aliases(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  for (const std::string& item : items) {
    // Searches from the right, since the alias follows the last " as " and an expression could
    // contain one itself. "sum(bytes_on_disk) as data_length" gives "data_length" by skipping the
    // four characters of " as "; "b.*" has none and is kept whole.
    size_t as = item.rfind(" as ");
    out.push_back(as == std::string::npos ? item : item.substr(as + 4));
  }
  return out;
}

// The columns `sql` names on the table aliased `alias` ("a.name" gives
// "name"), each once.
std::set<std::string> ColumnsOf(const std::string& sql, const std::string& alias) {
  std::set<std::string> out;
  // The word boundary keeps alias "b" from matching inside a longer word such as "ab.x". The name
  // needs at least one letter or underscore, so "b.*" contributes nothing.
  std::regex qualified("\\b" + alias + "\\.([A-Za-z_]+)");
  for (auto it = std::sregex_iterator(sql.begin(), sql.end(), qualified);
       it != std::sregex_iterator(); ++it)
    out.insert((*it)[1]);
  return out;
}

// Columns of ClickHouse's system tables as its documentation lists them
// (operations/system-tables/tables, parts, columns) and of its
// information_schema.columns, those the catalog statements may name;
// system.tables' `table` beside `name` is named only where the probe
// finds it on the server.
const std::set<std::string> kSystemTables{"database", "name",       "uuid",   "engine",
                                          "is_temporary", "total_rows", "comment", "table"};
// The parts subquery names its columns without an alias, so ColumnsOf cannot collect them; the
// tables test looks them up here one by one.
const std::set<std::string> kSystemParts{"database", "table", "active", "rows", "bytes_on_disk",
                                         "primary_key_bytes_in_memory", "min_date"};
const std::set<std::string> kSystemColumns{"database", "table", "name"};
const std::set<std::string> kInformationSchemaColumns{"table_schema", "table_name",
                                                      "column_name", "ORDINAL_POSITION"};

// std::includes needs both ranges sorted, which std::set guarantees. An empty first set passes, so
// this check alone does not show that a statement names any column.
bool Within(const std::set<std::string>& named, const std::set<std::string>& documented) {
  return std::includes(documented.begin(), documented.end(), named.begin(), named.end());
}

// The tables statement: the records' columns in the order they are read,
// each from a documented column of system.tables or system.parts; user
// tables of the engines read, in name order.
TEST_F(ClickHouseSourceTest, TheTablesStatementNamesDocumentedColumnsInTheRecordsOrder) {
  const std::string& sql = kCurrent.tables;
  std::vector<std::string> items = SelectList(sql);
  EXPECT_THAT(Aliases(items), ElementsAre("table_catalog", "table_schema", "table_name",
                                          "table_rows", "engine", "table_comment", "b.*"));
  // The full items are compared after their aliases, so a right alias over a wrong expression
  // still fails.
  EXPECT_THAT(items, ElementsAre("a.database as table_catalog", "a.database as table_schema",
                                 "a.table as table_name", "a.total_rows as table_rows",
                                 "a.engine as engine", "a.comment as table_comment", "b.*"));
  EXPECT_TRUE(Within(ColumnsOf(sql, "a"), kSystemTables)) << sql;
  EXPECT_THAT(sql, HasSubstr("from system.tables a\nleft join ("));
  // The parts' sums, per table, of active parts only.
  size_t inner = sql.find("left join (");
  std::vector<std::string> parts = SelectList(sql.substr(inner));
  EXPECT_THAT(parts, ElementsAre("table", "database",
                                 "sum(primary_key_bytes_in_memory) as index_length",
                                 "sum(bytes_on_disk) as data_length",
                                 "min(min_date) as create_time"));
  // Ties the names expected in the subquery to the documented list, the part that Within does for
  // the qualified names of the outer statement.
  for (const std::string& column : {"primary_key_bytes_in_memory", "bytes_on_disk", "min_date",
                                    "active", "database", "table"})
    EXPECT_TRUE(kSystemParts.contains(column)) << column;
  EXPECT_THAT(sql, HasSubstr("from system.parts where active and database not in "
                             "('information_schema', 'INFORMATION_SCHEMA', 'system') "
                             "group by database, table"));
  EXPECT_THAT(sql, HasSubstr("on a.table = b.table and a.database = b.database"));
  EXPECT_THAT(sql, HasSubstr("where a.database not in ('information_schema', "
                             "'INFORMATION_SCHEMA', 'system') and a.is_temporary = 0 and "
                             "(engine like '%MergeTree' or engine like '%Log')"));
  EXPECT_THAT(sql, ::testing::EndsWith("order by a.database asc, a.table asc;"));
}

TEST_F(ClickHouseSourceTest, TheViewsAndColumnsStatementsNameDocumentedColumns) {
  // The uuid leads the list because it is what turns a view into the name of its storage table;
  // the other columns supply the name and the comment to use instead.
  EXPECT_THAT(SelectList(kCurrent.views),
              ElementsAre("uuid", "database as table_catalog", "database as table_schema",
                          "table as table_name", "comment as table_comment"));
  EXPECT_THAT(kCurrent.views,
              ::testing::EndsWith("from system.tables where engine = 'MaterializedView';"));

  // Every column of both tables, joined on the table and the column; the
  // records are read by name, in the order of the columns' positions.
  const std::string& sql = kCurrent.columns;
  // A star over a join returns some names twice, which is why CurrentColumns carries both the
  // lower- and upper-case names and system.columns' own.
  EXPECT_THAT(SelectList(sql), ElementsAre("*"));
  EXPECT_THAT(sql, HasSubstr("from information_schema.columns a left join system.columns b on "
                             "a.table_schema = b.database and a.table_name = b.table and "
                             "a.column_name = b.name"));
  EXPECT_TRUE(Within(ColumnsOf(sql, "a"), kInformationSchemaColumns)) << sql;
  EXPECT_TRUE(Within(ColumnsOf(sql, "b"), kSystemColumns)) << sql;
  EXPECT_THAT(sql, HasSubstr("where a.table_schema not in ('information_schema', "
                             "'INFORMATION_SCHEMA', 'system')"));
  EXPECT_THAT(sql, ::testing::EndsWith("order by a.ORDINAL_POSITION asc"));

  // Where system.tables has no `table`, its `name` names the table.
  ClickHouseSource::Statements withName =
      ClickHouseSource::CatalogStatements({.tableColumn = false});
  // Item 2 is the table's name in the tables statement and item 3 in the views statement, where
  // the uuid comes first.
  EXPECT_EQ(SelectList(withName.tables)[2], "a.name as table_name");
  EXPECT_THAT(withName.tables, HasSubstr("on a.name = b.table"));
  EXPECT_THAT(withName.tables, ::testing::EndsWith("order by a.database asc, a.name asc;"));
  EXPECT_EQ(SelectList(withName.views)[3], "name as table_name");
}

// A narrow read restricts each statement to the databases listed, bound
// as values once per restriction, never written into the text.
TEST_F(ClickHouseSourceTest, ANarrowReadBindsTheDatabaseListOncePerRestriction) {
  // The second name contains a quote, so a value pasted into the text instead of bound would show
  // up in the check at the end.
  const std::vector<std::string> only{"shop", "it's"};
  ClickHouseSource::Statements narrow = ClickHouseSource::CatalogStatements({}, only);
  // The expected text is derived from the unrestricted statement, so this also proves that the
  // added conditions are the sole difference. The tables statement gets two of them: one inside
  // the parts subquery and one on system.tables.
  EXPECT_EQ(narrow.tables,
            ReplaceAll(ReplaceAll(kCurrent.tables, "'system') group by",
                                  "'system') and database in ? group by"),
                       "'%Log')\n", "'%Log') and a.database in ?\n"));
  // The list appears twice because the statement has two placeholders, and values are bound by
  // position.
  EXPECT_EQ(narrow.tablesArgs, (std::vector<db::Param>{only, only}));
  EXPECT_EQ(narrow.views, ReplaceAll(kCurrent.views, "'MaterializedView';",
                                     "'MaterializedView' and database in ?;"));
  EXPECT_EQ(narrow.viewsArgs, (std::vector<db::Param>{only}));
  EXPECT_EQ(narrow.columns, ReplaceAll(kCurrent.columns, "'system') order",
                                       "'system') and a.table_schema in ? order"));
  EXPECT_EQ(narrow.columnsArgs, (std::vector<db::Param>{only}));
  for (const std::string* sql : {&narrow.tables, &narrow.views, &narrow.columns})
    EXPECT_THAT(*sql, Not(HasSubstr("it's")));
  // Without a list there are no placeholders, so any argument here would have nothing to bind to.
  ClickHouseSource::Statements whole = ClickHouseSource::CatalogStatements({});
  EXPECT_TRUE(whole.tablesArgs.empty() && whole.viewsArgs.empty() && whole.columnsArgs.empty());
}

TEST_F(ClickHouseSourceTest, ACurrentServerGetsItsStatementsInReadingOrder) {
  TestSource& source = Source();
  Read(source);
  std::vector<std::string> sent;
  // Comparing the whole sequence also shows that nothing is sent twice and nothing extra is asked.
  for (const auto& call : connection_->calls) sent.push_back(call.sql);
  EXPECT_THAT(sent,
              ElementsAre(kProbeColumns, kProbeDatabase, kDatabases, kTables, kViews, kColumns));
}

// A server with databases no rule selects from reads only those a rule
// can, the list bound as values: the same records as a whole read.
TEST_F(ClickHouseSourceTest, OnlyTheDatabasesTheRulesSelectAreRead) {
  TestSource& first = Source();
  Read(first);
  std::vector<std::string> whole = Selected(first);
  // Only "shop" passes the rule's pattern "^shop$", so the source should ask for exactly this
  // one-name list.
  ClickHouseSource::Statements narrow =
      ClickHouseSource::CatalogStatements({}, std::vector<std::string>{"shop"});
  // The access layer spells a one-name list "(?)".
  auto expanded = [](std::string sql) { return ReplaceAll(sql, " in ?", " in (?)"); };
  TestSource& source = Source([&](ScriptedConnection& c) {
    // Adds a database that the rule does not match; this is what makes the source choose the
    // restricted statements.
    c.answers[kDatabases].rows = {{"logs"}, {"shop"}};
    // Stored under the expanded text, the one that reaches the connection. If the source sent the
    // unrestricted statement, the default answer would still match it, so the calls are checked as
    // well as the records.
    c.answers[expanded(narrow.tables)] = CurrentTables();
    c.answers[expanded(narrow.views)] = CurrentViews();
    c.answers[expanded(narrow.columns)] = CurrentColumns();
  });
  Read(source);
  EXPECT_EQ(Selected(source), whole);
  // An ASSERT, because the checks below index into calls: three probing statements, then tables,
  // views and columns at 3, 4 and 5.
  ASSERT_EQ(connection_->calls.size(), 6u);
  EXPECT_THAT(connection_->calls[3].sql, HasSubstr("and a.database in (?)"));
  // One value for each of the two placeholders in the tables statement, flattened from the two
  // one-name lists.
  EXPECT_EQ(connection_->calls[3].args, (std::vector<db::Param>{"shop", "shop"}));
  EXPECT_THAT(connection_->calls[5].sql, HasSubstr("and a.table_schema in (?)"));
}

TEST_F(ClickHouseSourceTest, AnOldServerGetsStatementsOverWhatItHas) {
  // Every feature is switched off together, the counterpart of the default Catalog used for
  // kCurrent.
  ClickHouseSource::Catalog old{.informationSchema = false,
                                .uuid = false,
                                .totalRows = false,
                                .comment = false,
                                .tableColumn = false};
  ClickHouseSource::Statements statements = ClickHouseSource::CatalogStatements(old);
  // Without total_rows the count comes from the parts subquery, which sums the rows of the parts
  // under the name part_rows.
  EXPECT_THAT(statements.tables, HasSubstr("a.name as table_name,\n\tb.part_rows as table_rows"));
  EXPECT_THAT(statements.tables, HasSubstr("'' as table_comment, b.*"));
  EXPECT_THAT(statements.tables, HasSubstr("select table, database, sum(rows) as part_rows, "));
  EXPECT_THAT(statements.tables, HasSubstr("on a.name = b.table"));
  EXPECT_THAT(statements.tables, HasSubstr("order by a.database asc, a.name asc;"));
  EXPECT_EQ(statements.views, "") << "no uuid: no .inner_id. table can exist";
  EXPECT_THAT(statements.columns, HasSubstr("from system.columns where"));

  // Only what is missing changes.
  ClickHouseSource::Catalog noComment{.comment = false};
  statements = ClickHouseSource::CatalogStatements(noComment);
  EXPECT_THAT(statements.tables, HasSubstr("a.total_rows as table_rows, a.engine as engine, '' as "
                                           "table_comment"));
  // An empty literal takes the missing column's place under the same alias, so the reader finds
  // the same columns whatever the server.
  EXPECT_THAT(statements.views, HasSubstr("table as table_name, '' as table_comment"));
  EXPECT_EQ(statements.columns, kColumns);
}

TEST_F(ClickHouseSourceTest, BuildKeepsTheEnginesAndNamesStorageTablesByTheirView) {
  TestSource& source = Source();
  Read(source);
  // Replicated and Aggregating dropped; the storage table under the
  // view's name and comment, its sorting key its primary key, in column
  // order.
  EXPECT_THAT(Selected(source),
              ElementsAre("daily(SummingMergeTree): day shop_id total | day shop_id",
                          "logs(TinyLog): msg |", "orders(MergeTree): id amount tag | id tag"));
  // The selection is in order of the final names, so the renamed storage table comes first as
  // "daily", followed by "logs" and "orders".
  const Table& daily = *selection_.tables[0].Tables[0].Table;
  EXPECT_EQ(daily.TABLE_COMMENT, "daily totals");
  EXPECT_EQ(daily.DATA_LENGTH, 2048u);
  EXPECT_EQ(daily.TABLE_ROWS, 40u);
  EXPECT_EQ(daily.INDEX_LENGTH, 64u);
  const Table& orders = *selection_.tables[0].Tables[2].Table;
  EXPECT_EQ(orders.TABLE_COMMENT, "main");
  // The date text is read as midnight in the local zone, so the expected value is built the same
  // way and holds in whatever zone the test runs.
  EXPECT_EQ(orders.CREATE_TIME, Time::FromLocalCivil({2023, 5, 6}));
  // Goes through the source's whole key list, not just the selected tables, so a key left under
  // the storage table's old name would be found here.
  for (const KeyColumnUsage& key : source.keys()) {
    EXPECT_TRUE(key.IS_PRIMARY_KEY);
    EXPECT_NE(key.TABLE_NAME, kStorage);
  }
  const Column& amount = *selection_.tables[0].Tables[2].Columns[1];
  // The type keeps its Nullable wrapper in the record; precision and nullability are carried in
  // fields of their own.
  EXPECT_EQ(amount.DATA_TYPE, "Nullable(Decimal(40, 10))");
  EXPECT_EQ(amount.NUMERIC_PRECISION, 40u);
  EXPECT_EQ(amount.IS_NULLABLE, "1");
  EXPECT_EQ(amount.COLUMN_COMMENT, "c:amount");
}

TEST_F(ClickHouseSourceTest, AViewsOwnColumnsAddNothingToItsStorageTable) {
  // Current servers list the view's columns under its name beside those of
  // its storage table, which take that name too.
  TestSource& source = Source([](ScriptedConnection& c) {
    ScriptedResult& columns = c.answers[kColumns];
    // The copies are gathered apart and appended after the loop, since inserting into columns.rows
    // while iterating over it would invalidate the iterators.
    std::vector<std::vector<Cell>> own;
    for (const std::vector<Cell>& row : columns.rows) {
      if (row[2] != kStorage) continue;
      std::vector<Cell>& copy = own.emplace_back(row);
      // The three places that carry the table's name: table_name, TABLE_NAME and table. The rest
      // stays equal, so once the storage table is renamed each copy describes a column that is
      // already there.
      for (size_t at : {2, 12, 15}) copy[at] = "daily";
    }
    columns.rows.insert(columns.rows.end(), own.begin(), own.end());
  });
  Read(source);
  EXPECT_THAT(Selected(source),
              ElementsAre("daily(SummingMergeTree): day shop_id total | day shop_id",
                          "logs(TinyLog): msg |", "orders(MergeTree): id amount tag | id tag"));
}

TEST_F(ClickHouseSourceTest, AnEmptyViewCommentKeepsTheStorageTablesOwn) {
  TestSource& source = Source([](ScriptedConnection& c) {
    c.answers[kViews] = CurrentViews("");
    // Cell 5 of row 0 is the storage table's own table_comment, which is empty by default and
    // would not tell the two cases apart.
    c.answers[kTables].rows[0][5] = "own";
  });
  Read(source);
  EXPECT_EQ(selection_.tables[0].Tables[0].Table->TABLE_COMMENT, "own");
}

TEST_F(ClickHouseSourceTest, YesAndNoReadAsOneAndZero) {
  TestSource& source = Source([](ScriptedConnection& c) { c.answers[kColumns] = CurrentColumns("YES"); });
  Read(source);
  std::vector<std::string> nullable;
  for (const Column& column : source.columns()) nullable.push_back(column.IS_NULLABLE);
  // In the order of CurrentColumns' rows: the fifth is orders.amount and the sixth orders.tag, the
  // two Nullable columns.
  EXPECT_THAT(nullable, ElementsAre("0", "0", "0", "0", "1", "1", "0"));
}

TEST_F(ClickHouseSourceTest, AStorageTableWithoutItsViewStopsBuild) {
  // With the view's row gone there is no uuid to match ".inner_id." names against, and the error
  // names the table that could not be resolved.
  TestSource& source = Source([](ScriptedConnection& c) { c.answers[kViews].rows.clear(); });
  EXPECT_EQ(BuildError(source), "Name of table[" + kStorage + "] not found");
}

TEST_F(ClickHouseSourceTest, AColumnOfAStorageTableWithoutItsViewStopsBuild) {
  // The storage table itself was dropped by its engine; its columns still
  // need their view.
  TestSource& source = Source([](ScriptedConnection& c) {
    c.answers[kViews].rows.clear();
    // Cell 4 is the engine, and Build drops AggregatingMergeTree tables. The tables pass therefore
    // succeeds and the same error has to come from the columns.
    c.answers[kTables].rows[0][4] = "AggregatingMergeTree";
  });
  EXPECT_EQ(BuildError(source), "Name of table[" + kStorage + "] not found");
}

TEST_F(ClickHouseSourceTest, FailedStatementsReadAsNoRows) {
  // The name is more than a label: whether it contains "fail" or "break" decides below if a report
  // is expected, so a new case has to be named accordingly.
  struct Case {
    std::string name;
    std::function<void(ScriptedConnection&)> change;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"tables fail", [](ScriptedConnection& s) { s.answers[kTables].error = "Code: 60. gone"; },
            "Failed to get rows from information_schema.tables."},
           {"no table rows", [](ScriptedConnection& s) { s.answers[kTables].rows.clear(); },
            "Failed to get rows from information_schema.tables."},
           // Rows before a broken connection are dropped with it.
           {"tables break", [](ScriptedConnection& s) { s.answers[kTables].failAfter = 2; },
            "Failed to get rows from information_schema.tables."},
           {"columns fail", [](ScriptedConnection& s) { s.answers[kColumns].error = "Code: 81."; },
            "Failed to get rows from information_schema.columns."},
           {"columns break", [](ScriptedConnection& s) { s.answers[kColumns].failAfter = 3; },
            "Failed to get rows from information_schema.columns."},
           // No view index: the storage table has no name.
           {"views fail", [](ScriptedConnection& s) { s.answers[kViews].error = "Code: 47."; },
            "Name of table[" + kStorage + "] not found"},
           {"only dropped engines",
            [](ScriptedConnection& s) {
              auto& rows = s.answers[kTables].rows;
              // Keeps events and states, whose engines are both dropped. The braced list copies
              // the two rows before the assignment replaces the old ones.
              rows = {rows[1], rows[4]};
            },
            "No matching table columns found."},
       }) {
    // A new source and connection for every case, so a change made for one does not reach the
    // next.
    TestSource& source = Source(c.change);
    EXPECT_EQ(BuildError(source), c.error) << c.name;
    // A statement that failed (not one without rows) is reported by the
    // access layer.
    bool failed = c.name.find("fail") != std::string::npos || c.name.find("break") != std::string::npos;
    EXPECT_EQ(report_.str().find("[error]") != std::string::npos, failed) << c.name;
    // The stream is shared by the whole loop; without emptying it, an error reported in one case
    // would count for the cases after it.
    report_.str("");
  }
}

TEST_F(ClickHouseSourceTest, NoMatchingRule) {
  // The database list still answers "shop", so the read finds no database for its only rule. The
  // outcome is the same message as when every table's engine is dropped.
  config_.TableRules[0].DatabasePattern = "^elsewhere$";
  TestSource& source = Source();
  EXPECT_EQ(BuildError(source), "No matching table columns found.");
}

TEST_F(ClickHouseSourceTest, AnOldServerGivesTheRecordsACurrentOneGives) {
  // Built with the flags the emptied probes below should lead to, so the scripted answers are
  // found only if the source draws the same conclusion from them.
  ClickHouseSource::Statements old = ClickHouseSource::CatalogStatements(
      {.informationSchema = false, .uuid = false, .totalRows = false, .comment = false,
       .tableColumn = false});
  TestSource& source = Source([&](ScriptedConnection& c) {
    // Probes that succeed without rows, which is how a server lacking these columns and
    // information_schema answers; they are not failed statements.
    c.answers[kProbeColumns].rows.clear();
    c.answers[kProbeDatabase].rows.clear();
    c.answers[old.tables] = {
        {"table_catalog", "table_schema", "table_name", "table_rows", "engine", "table_comment",
         "table", "b.database", "part_rows", "index_length", "data_length", "create_time"},
        {{"shop", "shop", ".inner.daily", "40", "SummingMergeTree", "", ".inner.daily", "shop",
          "40", "64", "2048", "2023-01-02"},
         {"shop", "shop", "orders", "7", "MergeTree", "", "orders", "shop", "7", "1", "2",
          "2023-01-02"}}};
    // system.columns in each table's column order, without positions.
    c.answers[old.columns] = {
        {"table_catalog", "table_schema", "table_name", "column_name", "column_default",
         "is_nullable", "data_type", "column_type", "column_comment", "is_in_partition_key",
         "is_in_sorting_key", "is_in_sampling_key"},
        {{"shop", "shop", ".inner.daily", "day", std::nullopt, "0", "Date", "Date", "", "1", "1",
          "0"},
         {"shop", "shop", ".inner.daily", "n", "CAST(42, 'Int32')", "0", "Int32", "Int32", "",
          "0", "0", "0"},
         {"shop", "shop", "orders", "id", std::nullopt, "0", "UInt64", "UInt64", "", "0", "1",
          "0"},
         {"shop", "shop", "orders", "amount", std::nullopt, "1", "Nullable(Decimal(40, 10))",
          "Nullable(Decimal(40, 10))", "", "0", "0", "0"},
         {"shop", "shop", "orders", "d32", std::nullopt, "0", "Decimal32(3)", "Decimal32(3)", "",
          "0", "0", "0"},
         {"shop", "shop", "orders", "list", std::nullopt, "0", "Array(Decimal(10, 2))",
          "Array(Decimal(10, 2))", "", "0", "0", "0"}}};
  });
  Read(source);
  std::vector<std::string> sent;
  for (const auto& call : connection_->calls) sent.push_back(call.sql);
  // Five statements instead of six: without uuids the views text is empty and is not sent.
  EXPECT_THAT(sent,
              ElementsAre(kProbeColumns, kProbeDatabase, kDatabases, old.tables, old.columns));

  // Ordered by position, as the current statement orders them; positions,
  // widths, precisions and scales as a current server reports them.
  std::vector<std::string> read;
  for (const Column& c : source.columns())
    read.push_back(fmt::format("{}.{}@{} {}/{}", c.TABLE_NAME, c.COLUMN_NAME, c.ORDINAL_POSITION,
                               c.NUMERIC_PRECISION, c.NUMERIC_SCALE));
  // Positions are counted per table, so n is 2 in its table and amount is 2 in orders, and the
  // records are then sorted by them. UInt64 gives 64/0, Nullable(Decimal(40, 10)) is unwrapped to
  // 40/10, Decimal32(3) gives 9/3, and the array gives 0/0 although its element is a decimal.
  EXPECT_THAT(read, ElementsAre(".inner.daily.day@1 0/0", "orders.id@1 64/0",
                                ".inner.daily.n@2 32/0", "orders.amount@2 40/10",
                                "orders.d32@3 9/3", "orders.list@4 0/0"));
  // The ".inner." table keeps its name: it holds no uuid, so no view is looked up for it and a
  // missing one is no error.
  EXPECT_THAT(Selected(source), ElementsAre(".inner.daily(SummingMergeTree): day n | day",
                                            "orders(MergeTree): id amount d32 list | id"));
  EXPECT_EQ(selection_.tables[0].Tables[1].Table->TABLE_ROWS, 7u);
}

TEST(ClickHouseDecimalTest, PrecisionAndScaleFromTheTypeText) {
  using P = std::optional<std::pair<uint64_t, uint64_t>>;
  // Precision and scale are read from the text. A single argument to Decimal is the precision with
  // scale 0, while in the sized names the argument is the scale and the width fixes the precision:
  // 9, 18, 38 or 76.
  EXPECT_EQ(DecimalPrecisionScale("Decimal(10, 2)"), P({10, 2}));
  EXPECT_EQ(DecimalPrecisionScale("Decimal(10,2)"), P({10, 2}));
  EXPECT_EQ(DecimalPrecisionScale("Decimal(7)"), P({7, 0}));
  EXPECT_EQ(DecimalPrecisionScale("Decimal32(4)"), P({9, 4}));
  EXPECT_EQ(DecimalPrecisionScale("Decimal64(4)"), P({18, 4}));
  EXPECT_EQ(DecimalPrecisionScale("Decimal128(4)"), P({38, 4}));
  EXPECT_EQ(DecimalPrecisionScale("Decimal256(4)"), P({76, 4}));
  // Anything that is not a complete decimal type gives no value instead of a partial one. A
  // Nullable wrapper counts as another type, so the caller has to unwrap it first.
  for (const char* other : {"Decimal", "Nullable(Decimal(10, 2))", "Decimal(x, 2)", "Decimal(10, )",
                            "Decimal(10, 2", "Int32", ""})
    EXPECT_EQ(DecimalPrecisionScale(other), std::nullopt) << other;
}

TEST_F(ClickHouseSourceTest, ListingsAndSamples) {
  TestSource& source = Source([](ScriptedConnection& c) {
    c.answers["SELECT name FROM system.databases where name not in ('information_schema', "
              "'INFORMATION_SCHEMA', 'system')"] = {{"name"}, {{"default"}, {"shop"}}};
    c.answers["select name from system.tables where database = ? and is_temporary = 0 and "
              "(engine like '%MergeTree' or engine like '%Log') and not startsWith(name, '.inner')"] =
        {{"name"}, {{"orders"}}};
    // A backtick inside a quoted identifier is doubled, so the name sh`op has to arrive as
    // `sh``op`. Identifiers cannot be bound as values, which is why they are quoted into the text.
    c.answers["SELECT * FROM `sh``op`.`t` LIMIT 2"] = {{"a", "b"}, {{"1", std::nullopt}}};
  });
  EXPECT_THAT(source.Databases(), ElementsAre("default", "shop"));
  // Database and schema are one here, so there is no second level to list.
  EXPECT_THAT(source.Schemas("shop"), ElementsAre());
  EXPECT_THAT(source.Tables("it's", "ignored"), ElementsAre("orders"));
  // The name with a quote travels as a bound value, and the schema argument is not sent at all.
  EXPECT_EQ(connection_->calls.back().args, (std::vector<db::Param>{std::string("it's")}));
  std::vector<SampleRow> rows = source.Sample("sh`op", "ignored", "t", 2);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("a"), "1");
  // A null cell stays a null in the sample and does not turn into an empty text.
  EXPECT_EQ(rows[0].at("b"), std::nullopt);
  // A failed statement answers an empty list.
  connection_->answers.clear();
  EXPECT_THAT(source.Tables("other", ""), ElementsAre());
  EXPECT_THAT(source.Sample("x", "", "y", 1), ElementsAre());
}

}  // namespace
}  // namespace cddl
