// The Hive source: HiveServer2 in one of seven authentication modes, its
// server found directly or through ZooKeeper. Build lists the databases,
// lists the tables of those a rule's database pattern matches, describes
// each table a rule picks (once, however many rules pick it) with DESCRIBE
// FORMATTED on up to [other] hive_sessions sessions side by side, and
// files the tables, columns and bucket columns (as keys named "bucket")
// as one session describing them rule by rule would. Mapping never fails.
//
// Every session logs in on its own, in the configured mode; in zk mode
// ZooKeeper is asked once, and the further sessions open on the server it
// named, so that one run reads one server.
//
// A connection that cannot be made throws Error of kind Connect, and a
// statement that fails one of kind Statement, as does a description, a
// sample or a metastore answer cut short: for this kind both end the run
// with one log line and status 1 (source/failure_report.h). A listing cut
// short is the client's Wire error, which panics. A failed description
// ends the read as a one-session read would end it, every session closed.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/hive/zookeeper.h"
#include "source/base.h"

namespace cddl {

class HiveSource : public DBSource, public IMetaStoreProvider {
 public:
  // Hive has databases and tables only (the configuration's schema pattern
  // for this kind is ".*").
  explicit HiveSource(const Config& config);

  void InitDB() override;
  std::vector<std::string> Databases() override;
  std::vector<SampleRow> Sample(const std::string& database, const std::string& schema,
                                const std::string& table, int64_t count) override;
  std::vector<std::string> Schemas(const std::string& database) override;
  std::vector<std::string> Tables(const std::string& database,
                                  const std::string& schema) override;

  IMetaStoreProvider* MetaStore() override { return this; }
  std::optional<PropertyMap> GetFlinkSpecialProps(const TableRule&) override {
    return std::nullopt;
  }

  // The metastore address ("...:port") for the external resource. Build
  // reads it before anything is written, so that a failure costs no
  // earlier result; throws Error when the server runs an embedded
  // metastore (no address with a port).
  std::string GetMetaStoreURI() override;
  // The host of the HiveServer2 the session is on: in zk mode the server
  // ZooKeeper named, else the configured one.
  std::string MetaStoreHost() const override;

  // The database names, in the server's order.
  std::vector<std::string> getDatabases();
  // The tables of each database in turn, in the server's order.
  std::vector<Table> getTables(const std::vector<std::string>& databases);
  // Describes `table` on `connection`: fills its fields and gives its
  // columns and bucket columns.
  static void describeTable(db::Connection& connection, Table& table,
                            std::vector<Column>& columns,
                            std::vector<KeyColumnUsage>& keyColumns);

  // Reads the metastore address before any result is written, rather than
  // in the external generator.
  void Settle(const std::vector<const TableRule*>& selecting) override;

 protected:
  CatalogRecords readCatalog(const Time& now) override;
  std::unique_ptr<db::Connection> openConnection(const std::string& database) override;
  const AggregateDialect& aggregateDialect() const override;

 private:
  // Runs a statement on the source's own session whose answer counts only
  // whole: a failure while its rows are read is the statement's failure
  // too (kind Statement).
  void queryAll(const std::string& sql, const std::function<void(const db::Rows&)>& onRow);
  std::string readMetaStoreURI();
  std::map<std::string, std::string> snapshotFacts() override;
  void restoreFacts(const std::map<std::string, std::string>& facts) override;

  std::string principal_;  // the Kerberos modes: service/host
  // zk mode: the server ZooKeeper named for the first session.
  std::optional<db::hive::ServerAddress> discovered_;
  std::optional<std::string> metaStoreURI_;
  // The metastore host a snapshot's live run found.
  std::optional<std::string> metaStoreHost_;
};

// A database or table name as Hive reads it in a statement: plain
// identifiers as they are, anything else in backquotes with inner
// backquotes doubled.
std::string HiveName(std::string_view name);
// The name between backquotes, inner backquotes doubled.
std::string HiveQuoted(std::string_view name);

// The parts of a DESCRIBE FORMATTED answer the source relies on, read line
// by line (N, T, C: the three output columns, NULL as empty).
class HiveDescription {
 public:
  HiveDescription(Table& table, std::vector<Column>& columns,
                  std::vector<KeyColumnUsage>& keyColumns)
      : table_(table), columns_(columns), keyColumns_(keyColumns) {}
  void Line(std::string_view n, std::string_view t, std::string_view c);

 private:
  void addColumn(std::string_view n, std::string_view t, std::string_view c);

  Table& table_;
  std::vector<Column>& columns_;
  std::vector<KeyColumnUsage>& keyColumns_;
  std::string section_;
  bool partition_ = false;
  // The column header came padded with blanks (servers before Hive 2).
  bool padded_ = false;
};

// A field of a DESCRIBE FORMATTED column row or a table parameter's value
// as Hive wrote it: with \" \\ \b \t \n \f and \r undone. Any other
// backslash stays, as Hive escapes nothing else.
std::string UnescapeHiveField(std::string_view text);

// A CreateTime value ("Thu Mar 5 09:07:03 UTC 2020"); the zero time when it
// does not fit.
Time ParseHiveCreateTime(std::string_view text);

}  // namespace cddl
