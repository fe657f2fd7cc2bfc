// MySQLSource's catalog reading, against an in-test connection that answers
// the three catalog statements.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "common/error.h"
#include "scripted_connection.h"
#include "source/mysql.h"

namespace cddl {
namespace {

// The run's current time, fixed.
const Time kNow = Time::Local(1700000000);

using testing::Cell;
using testing::ScriptedConnection;
using testing::ScriptedResult;

constexpr const char* kTables =
    "SELECT * FROM information_schema.tables WHERE TABLE_TYPE=? ORDER BY "
    "TABLE_SCHEMA asc, TABLE_NAME asc";
constexpr const char* kColumns =
    "SELECT * FROM information_schema.columns ORDER BY ORDINAL_POSITION asc";
constexpr const char* kKeys = "SELECT * FROM information_schema.key_column_usage";

class TestSource : public MySQLSource {
 public:
  TestSource(Config& config, std::unique_ptr<db::Connection> connection, bool mariaDB)
      : MySQLSource(config, std::move(connection), mariaDB) {}
  const std::deque<Table>& tables() const { return tables_; }
  const std::deque<Column>& columns() const { return columns_; }
  const std::deque<KeyColumnUsage>& keys() const { return keyColumns_; }
};

// A small catalog as a MariaDB server answers it: upper-case labels, the
// catalog "def", columns of two tables interleaved by ordinal position.
ScriptedResult Tables() {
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
  auto row = [](std::string table, std::string name, std::string position,
                Cell def, std::string type) {
    std::string schema = table == "users" ? "crm" : "shop";
    return std::vector<Cell>{"def", schema, table, name, position, def, "YES", type, type};
  };
  return {names,
          {row("orders", "id", "1", std::nullopt, "int"),
           row("items", "sku", "1", "'a''b'", "varchar"),
           row("users", "uid", "1", "NULL", "int"),
           row("orders", "note", "2", "''", "varchar"),
           row("items", "qty", "2", "0", "int"),
           row("orders", "at", "3", "current_timestamp()", "datetime")}};
}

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
    db::Connection::SetReportStream(&report_);
    TableRule& rule = config_.TableRules.emplace_back();
    rule.Seq = "1";
    rule.DatabasePattern = "^shop$";
    rule.SchemaPattern = "^nothing$";  // replaced: MySQL has no schemas
    rule.TablePattern = ".*";
  }
  void TearDown() override { db::Connection::SetReportStream(nullptr); }

  // A source whose connection answers the full catalog, then `change`.
  TestSource& Source(bool mariaDB = false,
                     const std::function<void(ScriptedConnection&)>& change = {}) {
    auto connection = std::make_unique<ScriptedConnection>();
    connection->answers[kTables] = Tables();
    connection->answers[kColumns] = Columns();
    connection->answers[kKeys] = Keys();
    if (change) change(*connection);
    connection_ = connection.get();
    source_ = std::make_unique<TestSource>(config_, std::move(connection), mariaDB);
    return *source_;
  }

  std::string BuildError(TestSource& source) {
    try {
      source.Build(kNow);
    } catch (const Error& error) {
      return error.what();
    }
    return "(no error)";
  }

  Config config_;
  std::ostringstream report_;
  ScriptedConnection* connection_ = nullptr;
  std::unique_ptr<TestSource> source_;
};

TEST_F(MySQLSourceTest, ConstructorOpensEverySchema) {
  TableRule& second = config_.TableRules.emplace_back();
  second.SchemaPattern = "";
  MySQLSource source(config_);
  for (const TableRule& rule : config_.TableRules) EXPECT_EQ(rule.SchemaPattern, ".*");
}

TEST_F(MySQLSourceTest, ReadsTheCatalogInThreeStatements) {
  TestSource& source = Source();
  IDBSourceProvider& provider = source.Build(kNow);
  EXPECT_EQ(&provider, static_cast<IDBSourceProvider*>(&source));

  ASSERT_EQ(connection_->calls.size(), 3u);
  EXPECT_EQ(connection_->calls[0].sql, kTables);
  EXPECT_EQ(connection_->calls[0].args,
            (std::vector<db::Param>{std::string("BASE TABLE")}));
  EXPECT_EQ(connection_->calls[1].sql, kColumns);
  EXPECT_EQ(connection_->calls[2].sql, kKeys);

  // The database is the catalog and the schema at once.
  EXPECT_EQ(source.tables().size(), 3u);
  EXPECT_EQ(source.columns().size(), 6u);
  EXPECT_EQ(source.keys().size(), 3u);
  for (const Table& t : source.tables()) EXPECT_EQ(t.TABLE_CATALOG, t.TABLE_SCHEMA);
  for (const Column& c : source.columns()) EXPECT_EQ(c.TABLE_CATALOG, c.TABLE_SCHEMA);
  for (const KeyColumnUsage& k : source.keys()) EXPECT_EQ(k.TABLE_CATALOG, k.TABLE_SCHEMA);

  const Table& users = source.tables()[0];
  EXPECT_EQ(users.TABLE_NAME, "users");
  EXPECT_EQ(users.DATA_LENGTH, 16384u);
  EXPECT_EQ(users.TABLE_COMMENT, "people");
  EXPECT_EQ(users.CREATE_TIME, Time::FromLocalCivil({2024, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(source.tables()[1].CREATE_TIME.IsZero());

  // The rule selects shop's two tables, each with its columns in ordinal
  // order and its keys split into primary and other.
  const RuledTablesMap& ruled = source.GetRuledTablesMap();
  ASSERT_EQ(ruled.size(), 1u);
  ASSERT_EQ(ruled[0].Tables.size(), 2u);
  const TableColumns& items = ruled[0].Tables[0];
  const TableColumns& orders = ruled[0].Tables[1];
  EXPECT_EQ(items.Table->TABLE_NAME, "items");
  EXPECT_EQ(orders.Table->TABLE_NAME, "orders");
  std::vector<std::string> names;
  for (const Column* c : orders.Columns) names.push_back(c->COLUMN_NAME);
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
  EXPECT_EQ(defaults, (std::vector<std::optional<std::string>>{
                          std::nullopt, "'a''b'", "NULL", "''", "0", "current_timestamp()"}));
}

TEST_F(MySQLSourceTest, MariaDBDefaultsAreNormalised) {
  TestSource& source = Source(/*mariaDB=*/true);
  source.Build(kNow);
  std::vector<std::optional<std::string>> defaults;
  for (const Column& c : source.columns()) defaults.push_back(c.COLUMN_DEFAULT);
  EXPECT_EQ(defaults, (std::vector<std::optional<std::string>>{
                          std::nullopt, "a'b", std::nullopt, "", "0", "CURRENT_TIMESTAMP"}));
}

TEST_F(MySQLSourceTest, FailuresAndEmptyResults) {
  struct Case {
    const char* name;
    std::function<void(ScriptedConnection&)> change;
    std::string expected;
  };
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
         for (auto& row : c.answers[kTables].rows) row[1] = "elsewhere";
       },
       "No matching table columns found."},
  };
  for (const Case& c : cases) {
    TestSource& source = Source(false, c.change);
    EXPECT_EQ(BuildError(source), c.expected) << c.name;
  }
}

TEST_F(MySQLSourceTest, NoKeyColumnsIsNoError) {
  TestSource& source = Source(false, [](ScriptedConnection& c) { c.answers[kKeys].rows.clear(); });
  source.Build(kNow);
  for (const TableColumns& table : source.GetRuledTablesMap()[0].Tables) {
    EXPECT_TRUE(table.PrimaryKCU.empty());
    EXPECT_TRUE(table.UniqueKCU.empty());
  }
}

TEST_F(MySQLSourceTest, DatabasesTablesSchemasAndSample) {
  TestSource& source = Source(false, [](ScriptedConnection& c) {
    c.answers["SHOW DATABASES"] = {{"Database"}, {{"information_schema"}, {"shop"}}};
    c.answers["SELECT TABLE_NAME FROM information_schema.tables WHERE TABLE_SCHEMA=?"] =
        {{"TABLE_NAME"}, {{"items"}, {"orders"}}};
    c.answers["SELECT * FROM `sh``op`.`or``ders` LIMIT 2"] =
        {{"id", "note"}, {{"1", std::nullopt}, {"2", ""}}};
  });
  EXPECT_EQ(source.Databases(), (std::vector<std::string>{"information_schema", "shop"}));
  EXPECT_TRUE(source.Schemas("shop").empty());
  EXPECT_EQ(source.Tables("shop", "ignored"), (std::vector<std::string>{"items", "orders"}));
  EXPECT_EQ(connection_->calls.back().args, (std::vector<db::Param>{std::string("shop")}));

  std::vector<SampleRow> rows = source.Sample("sh`op", "ignored", "or`ders", 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (SampleRow{{"id", "1"}, {"note", std::nullopt}}));
  EXPECT_EQ(rows[1], (SampleRow{{"id", "2"}, {"note", ""}}));
}

TEST_F(MySQLSourceTest, ConstantAnswers) {
  MySQLSource source(config_);
  EXPECT_EQ(source.ResultConventers(), 7);
  EXPECT_FALSE(source.CombineSchemaName());
  EXPECT_EQ(source.GetFlinkConnectorName(), "mysql-cdc");
  EXPECT_EQ(source.GetFlinkSpecialProps(config_.TableRules[0]), std::nullopt);
}

}  // namespace
}  // namespace cddl
