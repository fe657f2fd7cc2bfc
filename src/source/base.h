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
#include "model/mapped.h"
#include "model/table.h"
#include "source/catalog_read.h"
#include "source/snapshot.h"

namespace cddl {

using PropertyMap = std::map<std::string, std::string>;
// A sampled row: column name to value (nullopt for NULL).
using SampleRow = std::map<std::string, std::optional<std::string>>;

// What a source kind's scripts differ in, besides its type mapping.
struct SourceTraits {
  // The key model of a table with key columns; a kind whose engines differ
  // lists the engines that take another one.
  std::string_view keyModel = "PRIMARY KEY";
  std::span<const std::pair<std::string_view, std::string_view>> engineKeyModels = {};
  // The ENGINE of the external tables ("mysql", "hive"); empty for none.
  std::string_view externalEngine = {};
  // Whether the Flink source table carries the configured host, port and
  // login (a TiDB job reaches the cluster through the placement driver).
  bool flinkConnectsToHost = true;
  // Whether a numeric server-id counts up from table to table.
  bool flinkServerIds = false;
  // Whether the Flink job reads its own source table; otherwise (Hive) it
  // reads the table itself, and the source table is only kept in the
  // rule's file for reference.
  bool flinkReadsSourceTable = true;

  // The key model of a keyed table of `engine`.
  std::string_view KeyModel(std::string_view engine) const;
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

// A table more than one rule matched: its name triple "db.schema.table"
// and the rules' sections in configuration order; the last takes it.
struct RuleOverlap {
  std::string table = {};
  std::vector<std::string> rules = {};
};

// What the selection saw: the tables read, and (for a preview only) the
// tables more than one rule matched.
struct SelectionSummary {
  size_t tablesRead = 0;
  std::vector<RuleOverlap> overlaps = {};
};

class IDBSourceProvider {
 public:
  virtual ~IDBSourceProvider() = default;
  // Whether target table names carry the source schema.
  virtual bool CombineSchemaName() const = 0;
  // What the scripts make of a column of `table`. Throws Error for a column
  // the kind cannot carry over. Safe to call from several threads at once.
  virtual MappedColumn Map(const Table& table, const Column& column) const = 0;
  virtual SourceTraits Traits() const = 0;
  virtual std::string GetFlinkConnectorName() const = 0;
  // Options this source adds to the Flink source table of the rule's
  // tables; nullopt and an empty map mean the same.
  virtual std::optional<PropertyMap> GetFlinkSpecialProps(const TableRule& rule) = 0;
  // The metastore of the external tables' resource, for a kind whose
  // external tables need one.
  virtual IMetaStoreProvider* MetaStore() { return nullptr; }
  // The selected tables.
  virtual RuledTablesMap& GetRuledTablesMap() = 0;
  virtual const SelectionSummary& Summary() const {
    static const SelectionSummary kNone;
    return kNone;
  }
  // The converter set (ConverterBits).
  virtual int ResultConventers() const = 0;
};

class IDBSource {
 public:
  virtual ~IDBSource() = default;
  // Reads the catalog, selects and merges tables; gives this source back
  // as the provider. `now` is the run's current time: sources never read
  // the clock themselves.
  virtual IDBSourceProvider& Build(const Time& now) = 0;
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
  // In place of InitDB and Build: the rule matching over a snapshot's
  // records, with the facts it holds, without connecting.
  virtual IDBSourceProvider& BuildFromSnapshot(CatalogSnapshot snapshot, const Time& now) = 0;
  // Asks the next Build (or BuildFromSnapshot) to write the records it
  // reads, as the rule matching receives them, to a snapshot beside `path`
  // while it selects; WriteSnapshot brings the snapshot in.
  virtual void SnapshotTo(const std::string& path) = 0;
  // Completes that snapshot with the facts the generators need and puts it
  // at its path whole. A run that ends before leaves no part of it.
  virtual void WriteSnapshot() = 0;
};

class DBSource : public IDBSource, public IDBSourceProvider {
 public:
  // Stores the configuration (the source's Construct).
  explicit DBSource(const Config& config) : config(config) {}

  // The same for every kind around the kind's own catalog read: selects
  // the tables by the rules, merges shards, and settles what the scripts
  // need of the server. No table selected is the run's error.
  IDBSourceProvider& Build(const Time& now) final;

  RuledTablesMap& GetRuledTablesMap() override { return ruledTablesMap; }
  const SelectionSummary& Summary() const override { return summary_; }
  void Destroy() override { db.reset(); }
  // Connects to the server's default database.
  void InitDB() override { switchDB(""); }

  // Replaces the connection by one to `database` (empty: the server's
  // default). At most one connection at a time: the old one goes before
  // the new one is opened, and none remains when opening fails.
  void switchDB(const std::string& database);

  IDBSourceProvider& BuildFromSnapshot(CatalogSnapshot snapshot, const Time& now) override;
  void SnapshotTo(const std::string& path) override { snapshotPath_ = path; }
  void WriteSnapshot() override;

  // Selects the tables by the rules (the last matching rule wins), gathers
  // each table's columns and key columns by name triple, and merges each
  // rule's tables into one when their columns agree. `now` starts the
  // search for the earliest creation time. Replaces ruledTablesMap.
  void calculateRuledTablesMap(const std::vector<Table*>& tables,
                               const std::vector<Column*>& columns,
                               const std::vector<KeyColumnUsage*>& keyColumns,
                               const Time& now);

  // The error of a run whose rules select no table.
  static constexpr std::string_view kNoMatch = "No matching table columns found.";

 protected:
  // The records a kind's catalog read offers to the selection, owned by the
  // source (tables_, columns_, keyColumns_ or records of its own that live
  // as long). A kind may offer fewer than it read; none when no rule can
  // select anything it would read.
  struct CatalogRecords {
    std::vector<Table*> tables;
    std::vector<Column*> columns;
    std::vector<KeyColumnUsage*> keyColumns;
  };
  // Reads the catalog into the source's records, which Build has emptied.
  virtual CatalogRecords readCatalog(const Time& now) = 0;
  // What a live read settles once the tables are selected, such as facts
  // the scripts need of the server; a replay has them from its snapshot.
  virtual void afterSelection() {}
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
  RuledTablesMap ruledTablesMap;

  // The catalog, owned here for the whole run.
  std::deque<Table> tables_;
  std::deque<Column> columns_;
  std::deque<KeyColumnUsage> keyColumns_;

 private:
  // Selects from `records`; throws kNoMatch when no table is selected.
  void select(const CatalogRecords& records, const Time& now);

  SelectionSummary summary_;
  // The first shard of each merged table as read: the merge renames it.
  std::deque<Table> firstShards_;
  // Where the snapshot goes, if one is asked for; it holds the records as
  // the rule matching receives them, before shards merge, written then.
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

// A mapped column with the record's name, comment and nullability (both
// lines nullable exactly when IS_NULLABLE is "YES"), for a kind's Map to
// fill in.
MappedColumn MappedOf(const Column& column);

// The largest decimal precision Corvane takes.
constexpr uint64_t DecimalPrecisionLimit(bool decimalV3) { return decimalV3 ? 38 : 27; }

// A decimal's precision cut to what Corvane takes, and its scale to fit.
struct ClampedDecimal {
  uint64_t precision = 0;
  uint64_t scale = 0;
  std::string Type() const;  // "DECIMAL(P, S)"
};
ClampedDecimal ClampDecimal(uint64_t precision, uint64_t scale, bool decimalV3);

// Pointers to each element, for handing owned records to the rule matching.
template <class R>
std::vector<R*> Pointers(std::deque<R>& records) {
  std::vector<R*> out;
  out.reserve(records.size());
  for (R& record : records) out.push_back(&record);
  return out;
}

}  // namespace cddl
