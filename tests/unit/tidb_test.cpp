// TiDBSource: the placement driver's address for the Flink jobs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

#include "common/error.h"
#include "scripted_connection.h"
#include "select/selection.h"
#include "source/tidb.h"

#include <unistd.h>

#include <cstdio>

namespace cddl {
namespace {

// The run's current time, fixed.
const Time kNow = Time::Local(1700000000);

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::ScriptedConnection;
using testing::ScriptedResult;

// Serves both as the key of the scripted answer and as the text expected on the connection, so it
// has to equal the statement the source sends, character for character.
constexpr const char* kPd =
    "select INSTANCE as instance from information_schema.cluster_info where "
    "TYPE=\"pd\" order by START_TIME DESC LIMIT 1";

class TiDBTest : public ::testing::Test {
 protected:
  // The report stream is set on the class, not on one connection, so it applies to the connections
  // opened later too. The rule added here is the TableRules[0] that the tests edit.
  void SetUp() override {
    db::Connection::SetReportStream(&report_);
    TableRule& rule = config_.TableRules.emplace_back();
    rule.Seq = "1";
    rule.SchemaPattern = ".*";  // as loaded: TiDB has no schemas
  }
  // Takes the stream away while report_ still exists, since the setting would otherwise outlast
  // the fixture and point at a destroyed stream.
  void TearDown() override { db::Connection::SetReportStream(nullptr); }

  // The connections the catalog read opens answer as the first one does
  // when they open; every statement on any of them is logged.
  class TestSource : public TiDBSource {
   public:
    // The base starts without a connection and gets the scripted one in the body. first_ is bound
    // and the hook installed before the move; moving the unique_ptr leaves the connection itself
    // where it is, so the reference stays good while db owns it.
    TestSource(Config& config, std::unique_ptr<ScriptedConnection> connection,
               std::vector<std::string>& statements)
        : TiDBSource(config, nullptr), first_(*connection), statements_(statements) {
      Log(*connection);
      db = std::move(connection);
    }

   protected:
    std::unique_ptr<db::Connection> openConnection(const std::string&) override {
      auto connection = std::make_unique<ScriptedConnection>();
      // Copied when the connection opens, not when the source is made, so answers a test adds
      // between Source() and Build() are known here too.
      connection->answers = first_.answers;
      Log(*connection);
      return connection;
    }

   private:
    void Log(ScriptedConnection& connection) {
      connection.beforeAnswer = [this](ScriptedConnection&, std::string_view sql) {
        // One log serves several connections, so the lock keeps their appends apart should they
        // answer at the same time.
        std::lock_guard lock(mutex_);
        statements_.emplace_back(sql);
      };
    }
    ScriptedConnection& first_;
    std::vector<std::string>& statements_;
    std::mutex mutex_;
  };

  // Replaces the source of an earlier call, which ends any reference or connection pointer
  // obtained from it. The log is emptied as well, so counts start at zero for each source.
  TiDBSource& Source(ScriptedResult answer) {
    auto connection = std::make_unique<ScriptedConnection>();
    connection->answers[kPd] = std::move(answer);
    connection_ = connection.get();
    statements_.clear();
    source_ = std::make_unique<TestSource>(config_, std::move(connection), statements_);
    return *source_;
  }

  Config config_;
  std::ostringstream report_;
  // Borrowed: the current source owns the connection, and the next Source() call replaces both.
  ScriptedConnection* connection_ = nullptr;
  std::vector<std::string> statements_;  // on every connection, as sent
  // Declared last so that it is destroyed first, while the log its connections write to still
  // exists.
  std::unique_ptr<TiDBSource> source_;
};

TEST_F(TiDBTest, AsksTheClusterForThePlacementDriverEachTime) {
  TiDBSource& source = Source({{"instance"}, {{"10.0.0.7:2379"}}});
  PropertyMap expected{{"pd-addresses", "10.0.0.7:2379"}};
  EXPECT_EQ(source.GetFlinkSpecialProps(config_.TableRules[0]), expected);
  EXPECT_EQ(source.GetFlinkSpecialProps(config_.TableRules[0]), expected);
  // Counted before pdInstance() is called, so these two statements come from the two calls above.
  ASSERT_EQ(connection_->calls.size(), 2u);  // no caching between calls
  EXPECT_EQ(connection_->calls[0].sql, kPd);
  EXPECT_EQ(source.pdInstance(), "10.0.0.7:2379");
}

TEST_F(TiDBTest, RuleWithItsOwnAddressSkipsTheCluster) {
  TiDBSource& source = Source({{"instance"}, {{"10.0.0.7:2379"}}});
  // Set after the source was made, which is early enough because the rule itself is passed to the
  // call below. The scripted answer stays in place, so a needless query would succeed and show up
  // in calls.
  config_.TableRules[0].FlinkSourceProps["pd-addresses"] = "pd1:2379,pd2:2379";
  auto props = source.GetFlinkSpecialProps(config_.TableRules[0]);
  // No value and an empty map are both accepted: either way the source adds nothing to the rule's
  // own address.
  EXPECT_TRUE(!props || props->empty());
  EXPECT_TRUE(connection_->calls.empty());
}

TEST_F(TiDBTest, NoAddressStopsTheRunWithAClearError) {
  struct Case {
    const char* name;
    ScriptedResult answer;
    std::string cause;
  };
  // A missing row, an empty text and NULL all end in the same cause; a failing statement passes on
  // the server's message.
  const Case cases[] = {
      {"statement fails", {.error = "Unknown table 'cluster_info' in information_schema"},
       "Unknown table 'cluster_info' in information_schema"},
      {"no row", {{"instance"}, {}}, "the cluster lists no PD instance"},
      {"empty instance", {{"instance"}, {{""}}}, "the cluster lists no PD instance"},
      {"NULL instance", {{"instance"}, {{std::nullopt}}}, "the cluster lists no PD instance"},
  };
  for (const Case& c : cases) {
    TiDBSource& source = Source(c.answer);
    try {
      source.GetFlinkSpecialProps(config_.TableRules[0]);
      // Reached when the call above did not throw. The failure is non-fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), StartsWith("Failed to read the TiDB placement driver (PD) address"))
          << c.name;
      EXPECT_THAT(error.what(), HasSubstr("set flink.cdc.pd-addresses in the table rule"));
      EXPECT_THAT(error.what(), HasSubstr(": " + c.cause)) << c.name;
    }
  }
}

// Build settles the address before any result is written.
TEST_F(TiDBTest, BuildFailsEarlyWhenTheClusterCannotTell) {
  config_.TableRules[0].DatabasePattern = "^shop$";
  config_.TableRules[0].TablePattern = ".*";
  for (bool ruleHasAddress : {false, true}) {
    config_.TableRules[0].FlinkSourceProps.clear();
    if (ruleHasAddress) config_.TableRules[0].FlinkSourceProps["pd-addresses"] = "pd:2379";
    TiDBSource& source =
        Source({.error = "Unknown table 'cluster_info' in information_schema"});
    // These answers must be in place before Build, because connections opened during the catalog
    // read copy them at that moment.
    connection_->answers["SHOW DATABASES"] = {{"Database"}, {{"shop"}}};
    connection_->answers[
        "SELECT * FROM information_schema.tables WHERE TABLE_TYPE in (?, ?) ORDER BY "
        "TABLE_SCHEMA asc, TABLE_NAME asc"] = {{"TABLE_SCHEMA", "TABLE_NAME"}, {{"shop", "t"}}};
    connection_->answers[
        "SELECT * FROM information_schema.columns ORDER BY ORDINAL_POSITION asc"] =
        {{"TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME"}, {{"shop", "t", "id"}}};
    // An empty result: the table has no keys, which the build accepts.
    connection_->answers[
        "SELECT * FROM information_schema.key_column_usage WHERE REFERENCED_TABLE_NAME IS NULL "
        "ORDER BY TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, ORDINAL_POSITION"] = {};
    // Build succeeds in both rounds although the cluster query is scripted to fail. The error
    // comes from Settle, which is given the rules that selected something.
    Selection selected = Select(config_, source.Build(kNow), kNow);
    if (ruleHasAddress) {
      source.Settle(selected.SelectingRules());
      // The listing and the three catalog statements; the cluster is not asked.
      EXPECT_EQ(statements_.size(), 4u);
      EXPECT_THAT(statements_, ::testing::Not(::testing::Contains(kPd)));
    } else {
      EXPECT_THROW(source.Settle(selected.SelectingRules()), Error);
      // The address is asked for on the first connection, as its last statement, after the catalog
      // was read.
      EXPECT_EQ(connection_->calls.back().sql, kPd);
    }
  }
}

// A run from a snapshot finds the address there and asks no server.
TEST_F(TiDBTest, SnapshotCarriesTheAddress) {
  config_.DBType = DBSourceType::TiDB;
  config_.TableRules[0].DatabasePattern = "^shop$";
  config_.TableRules[0].TablePattern = ".*";
  CatalogSnapshot snapshot;
  snapshot.kind = DBSourceType::TiDB;
  Table& table = snapshot.tables.emplace_back();
  // The catalog and the schema both carry the database name here, as TiDB has no schemas of its
  // own.
  table.TABLE_CATALOG = table.TABLE_SCHEMA = "shop";
  table.TABLE_NAME = "t";
  Column& column = snapshot.columns.emplace_back();
  column.TABLE_CATALOG = column.TABLE_SCHEMA = "shop";
  column.TABLE_NAME = "t";
  column.COLUMN_NAME = "id";
  snapshot.facts["tidb.pd_address"] = "10.0.0.7:2379";
  // A writable array, because mkstemp replaces the X's in place. The descriptor is closed at once,
  // as only the unique name is needed.
  char path[] = "/tmp/cddl-tidb-snapshot.XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // Made without a connection, so the address below can only come from the snapshot's facts.
  TiDBSource source(config_);
  // Names the output before the build; the file is written by WriteSnapshot further down and read
  // back to show that the facts and the table survive the round trip.
  source.SnapshotTo(path);
  source.BuildFromSnapshot(snapshot);
  EXPECT_EQ(source.GetFlinkSpecialProps(config_.TableRules[0]),
            PropertyMap({{"pd-addresses", "10.0.0.7:2379"}}));
  source.WriteSnapshot();
  CatalogSnapshot again = ReadCatalogSnapshot(path, DBSourceType::TiDB);
  EXPECT_EQ(again.facts, snapshot.facts);
  EXPECT_EQ(again.tables.at(0).TABLE_NAME, "t");
  std::remove(path);
}

}  // namespace
}  // namespace cddl
