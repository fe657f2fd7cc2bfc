// The source contract. Every source kind is one object implementing both
// interfaces: IDBSource is what the driver uses to connect and read the
// catalog, IDBSourceProvider what the generators use afterwards. DBSource is
// their shared base; Create makes the source of the configured kind.
//
// Failures throw Error with the exact text the run reports.
#pragma once

#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/time.h"
#include "common/types.h"
#include "conf/config.h"
#include "db/connection.h"
#include "model/column.h"
#include "model/key_column_usage.h"
#include "model/table.h"
#include "source/catalog_read.h"
#include "source/snapshot.h"
#include "source/validation_read.h"

namespace cddl {

using PropertyMap = std::map<std::string, std::string>;
// A sampled row: column name to value (nullopt for NULL).
using SampleRow = std::map<std::string, std::optional<std::string>>;

// The records a kind's catalog read offers to the selection, owned by the
// source (or by records of its own that live as long), read-only from here
// on. A kind may offer fewer than it read; none when no rule can select
// anything it would read.
struct CatalogRecords {
  std::vector<const Table*> tables;
  std::vector<const Column*> columns;
  std::vector<const KeyColumnUsage*> keyColumns;
};

// What a source must offer for Hive external tables: the metastore address
// as the server reports it, ending with ":" and the port. Throws Error when
// it cannot be read.
class IMetaStoreProvider {
 public:
  virtual ~IMetaStoreProvider() = default;
  virtual std::string GetMetaStoreURI() = 0;
  // The host the resource names; empty: the configured source host. A
  // source found through ZooKeeper names the server it reached, as the
  // configured "host" is then the ZooKeeper ensemble.
  virtual std::string MetaStoreHost() const { return {}; }
};

// What the scripts need of the server besides the catalog: facts a source
// looked up (or took from a snapshot).
class IDBSourceProvider {
 public:
  virtual ~IDBSourceProvider() = default;
  // Options this source adds to the Flink source table of the rule's
  // tables; nullopt and an empty map mean the same.
  virtual std::optional<PropertyMap> GetFlinkSpecialProps(const TableRule& rule) = 0;
  // The metastore of the external tables' resource, for a kind whose
  // external tables need one.
  virtual IMetaStoreProvider* MetaStore() { return nullptr; }
};

class IDBSource {
 public:
  virtual ~IDBSource() = default;
  // Reads the catalog and gives the records the selection is offered.
  // `now` is the run's current time: sources never read the clock
  // themselves.
  virtual CatalogRecords Build(const Time& now) = 0;
  // What a live read settles once `selecting` (the rules that selected a
  // table) are known, such as facts the scripts need of the server, so
  // that a failure costs no result; a replay has them from its snapshot.
  virtual void Settle(const std::vector<const TableRule*>& /*selecting*/) {}
  // The facts the scripts need of the server.
  virtual IDBSourceProvider& Provider() = 0;
  virtual std::vector<std::string> Databases() = 0;
  virtual void Destroy() = 0;
  // Opens the connection from the configuration.
  virtual void InitDB() = 0;
  virtual std::vector<SampleRow> Sample(const std::string& database,
                                        const std::string& schema,
                                        const std::string& table,
                                        int64_t count) = 0;
  virtual std::vector<std::string> Schemas(const std::string& database) = 0;
  virtual std::vector<std::string> Tables(const std::string& database,
                                          const std::string& schema) = 0;
  // In place of InitDB and Build: a snapshot's records, with the facts it
  // holds, without connecting.
  virtual CatalogRecords BuildFromSnapshot(CatalogSnapshot snapshot) = 0;
  // Asks the next Build (or BuildFromSnapshot) to write the records it
  // reads, as read, to a snapshot beside `path`; WriteSnapshot brings the
  // snapshot in.
  virtual void SnapshotTo(const std::string& path) = 0;
  // Completes that snapshot with the facts the generators need and puts it
  // at its path whole. A run that ends before leaves no part of it.
  virtual void WriteSnapshot() = 0;
  // Reads each of `reads` in one statement, side by side on several
  // connections, giving their values in the order of `reads`. A statement
  // the server refuses fails that read alone; a lost connection throws.
  // Logs at -v 1 each statement's time.
  virtual std::vector<AggregateValues> ReadAggregates(const std::vector<AggregateRead>& reads) = 0;
};

class DBSource : public IDBSource, public IDBSourceProvider {
 public:
  // Stores the configuration (the source's Construct).
  explicit DBSource(const Config& config) : config(config) {}

  // The same for every kind around the kind's own catalog read: the
  // records as read, kept for a snapshot when one is to be written.
  CatalogRecords Build(const Time& now) final;
  IDBSourceProvider& Provider() override { return *this; }

  void Destroy() override { db.reset(); }
  // Connects to the server's default database.
  void InitDB() override { switchDB(""); }

  // Replaces the connection by one to `database` (empty: the server's
  // default). At most one connection at a time: the old one goes before
  // the new one is opened, and none remains when opening fails.
  void switchDB(const std::string& database);

  CatalogRecords BuildFromSnapshot(CatalogSnapshot snapshot) override;
  void SnapshotTo(const std::string& path) override { snapshotPath_ = path; }
  void WriteSnapshot() override;
  std::vector<AggregateValues> ReadAggregates(const std::vector<AggregateRead>& reads) override;

 protected:
  // How the kind writes a validation's aggregates; MySQL's by default.
  virtual const AggregateDialect& aggregateDialect() const;
  // Reads the catalog into the source's records, which Build has emptied.
  virtual CatalogRecords readCatalog(const Time& now) = 0;
  // Marks the key records that belong to a primary key, by the kind's own
  // catalog conventions; after a read and on the records of a snapshot,
  // which does not hold the mark. Unique keys by default.
  virtual void markPrimaryKeys(std::deque<KeyColumnUsage>& /*keys*/) const {}
  // The records this source owns, all of them offered.
  CatalogRecords ownRecords();

  // Opens a connection to `database` (empty: the server's default) through
  // openConnection. A failure to connect (an Error of kind Connect) is
  // written on the statement report stream as it happens, where the kind's
  // row of the failure table says so (source/failure_report.h), and
  // rethrown. The catalog read (CatalogRead) opens its extra connections
  // here too, from its own threads but one call at a time; each connection
  // is then used by one thread at a time.
  std::unique_ptr<db::Connection> connect(const std::string& database);
  // The kind's own opening, which connect calls; tests answer from a table
  // instead. Throws Error, of kind Connect when it cannot connect.
  virtual std::unique_ptr<db::Connection> openConnection(const std::string& database) = 0;
  // The facts the generators need that the source looked up on the
  // server, for a snapshot; and their return from one.
  virtual std::map<std::string, std::string> snapshotFacts() { return {}; }
  virtual void restoreFacts(const std::map<std::string, std::string>&) {}
  // The configured server and login, for `database`.
  db::ConnectParams connectParams(const std::string& database) const;
  // The open connection; throws Error when there is none.
  db::Connection& connection();
  // What one database's share of a catalog read gives.
  struct DatabaseRecords {
    std::string name;
    std::deque<Table> tables;
    std::deque<Column> columns;
    std::deque<KeyColumnUsage> keyColumns;
  };
  // Runs `read`, whose steps fill `reads`, and appends their records in
  // the order of `reads`, as a read database by database gives them; the
  // source stays connected to the last database, as such a read leaves it.
  template <class Records>
  void runDatabaseReads(CatalogRead& read, std::deque<Records>& reads) {
    if (reads.empty()) return;
    // The listing connection goes first: at most three are open at once.
    db.reset();
    read.Run();
    db = read.Keep(reads.back().name);
    for (DatabaseRecords& one : reads) {
      std::move(one.tables.begin(), one.tables.end(), std::back_inserter(tables_));
      std::move(one.columns.begin(), one.columns.end(), std::back_inserter(columns_));
      std::move(one.keyColumns.begin(), one.keyColumns.end(), std::back_inserter(keyColumns_));
      one = DatabaseRecords{};
    }
  }

  // The names of `databases` that some rule's database pattern matches, in
  // their order: the databases whose catalog can hold a selected table.
  std::vector<std::string> databasesSelectable(const std::vector<std::string>& databases) const;
  // Keeps what the server listed and what of it is read, for a snapshot.
  void noteDatabases(std::vector<std::string> listed, std::vector<std::string> read);
  // The schemas of `database` whose tables some rule can select, when every
  // rule that can select there names its schemas: `list` lists them (on the
  // database's own connection), and the rules' own patterns match them.
  // nullopt: every schema is read, as a rule takes any or the listing
  // failed.
  std::optional<std::vector<std::string>> schemasSelectable(
      const std::string& database, const std::function<std::vector<std::string>()>& list) const;

  // The listings of the contract answer an empty list for a failed
  // statement (the access layer has reported it): the first column of
  // every row, and every row as a map.
  std::vector<std::string> firstColumn(const db::Select& select);
  std::vector<SampleRow> sampleRows(std::string_view sql, std::span<const db::Param> args);

  const Config& config;
  std::unique_ptr<db::Connection> db;

  // The catalog, owned here for the whole run.
  std::deque<Table> tables_;
  std::deque<Column> columns_;
  std::deque<KeyColumnUsage> keyColumns_;

 private:
  // Writes `records` to the snapshot asked for, if any.
  void snapshotRecords(const CatalogRecords& records);

  // Where the snapshot goes, if one is asked for, and its writer once the
  // records are read.
  std::string snapshotPath_;
  std::optional<SnapshotWriter> snapshot_;
  std::optional<DatabaseListing> databases_;
};

// Makes the source for config.DBType, or nullptr for an unknown kind.
std::unique_ptr<IDBSource> Create(const Config& config);

// Backslashes doubled, double quotes escaped, line feeds and carriage
// returns turned into blanks: a comment safe inside double quotes.
std::string encodeComment(std::string_view comment);

// The order of every key-column statement: by constraint, and within one by
// its declared position, so that a composite key keeps its column order and
// reruns agree whatever plan the server picks.
inline constexpr std::string_view kKeyColumnOrder =
    "TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, ORDINAL_POSITION";

// Pointers to each element, for handing owned records to the rule matching.
template <class R>
std::vector<const R*> Pointers(const std::deque<R>& records) {
  std::vector<const R*> out;
  out.reserve(records.size());
  for (const R& record : records) out.push_back(&record);
  return out;
}

}  // namespace cddl
