/*
 * Fills three record deques, either by a live read (Build) or from a snapshot (BuildFromSnapshot),
 * marks primary keys and offers the records by pointer. When SnapshotTo named a path beforehand,
 * the same records also go to a writer that WriteSnapshot completes later. Rule patterns narrow
 * the databases and schemas to read, and a schema listing that fails widens the read instead of
 * stopping it. Validation reads use connections of their own and leave `db` alone; the listing and
 * sampling helpers use `db` and turn a failure into an empty list.
 */
#include "source/base.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "common/error.h"
#include "common/patterns.h"
#include "common/quote.h"
#include "source/failure_report.h"

namespace cddl {

const AggregateDialect& DBSource::aggregateDialect() const {
  static constexpr AggregateDialect kMySQL;
  return kMySQL;
}

std::vector<AggregateValues> DBSource::ReadAggregates(const std::vector<AggregateRead>& reads) {
  // A few statements at once keep the server busy while each answer
  // crosses the wire; each is a scan of its own table.
  constexpr size_t kConnections = 4;
  // Sized before a step runs, so workers write to separate elements that never move, and the
  // answers keep the order of `reads` whichever statement ends first.
  std::vector<AggregateValues> out(reads.size());
  CatalogRead read([this](const std::string& database) { return connect(database); },
                   kConnections);
  for (size_t i = 0; i < reads.size(); ++i) {
    const Table& table = *reads[i].table;
    std::string label = fmt::format("{}.{}", table.TABLE_SCHEMA, table.TABLE_NAME);
    // `reads` and `out` may be captured by reference because Run joins its workers before it
    // returns or throws. `i` and `label` are copied, as they end with the loop pass.
    read.Add(table.TABLE_CATALOG, label, [this, &reads, &out, i, label](db::Connection& connection) {
      const Table& table = *reads[i].table;
      const AggregateDialect& dialect = aggregateDialect();
      std::string relation = connection.QuoteIdentifier(table.TABLE_SCHEMA) + "." +
                             connection.QuoteIdentifier(table.TABLE_NAME);
      std::string sql = AggregateStatement(dialect, connection, relation, reads[i].aggregates);
      auto start = std::chrono::steady_clock::now();
      AggregateValues& values = out[i];
      try {
        connection.Query(sql, {}, [&](const db::Rows& rows) {
          // Emptied per row so that the size check below compares one row's values, not a running
          // total.
          values.values.clear();
          for (size_t c = 0; c < reads[i].aggregates.size(); ++c) {
            std::optional<std::string_view> value = rows.Get(c);
            values.values.emplace_back(value ? std::optional<std::string>(*value) : std::nullopt);
          }
        });
        // Without a row the callback never runs: three aggregates then give 0 values against 3.
        // The Wire kind makes the handler below rethrow this instead of recording it as a refused
        // statement.
        if (values.values.size() != reads[i].aggregates.size())
          throw Error(ErrorKind::Wire, fmt::format("validation of {}: no row in the answer", label));
      } catch (const Error& error) {
        // An interrupted connection means that an earlier step failed and CatalogRead is ending
        // the run, so that error is not this table's own and must not be kept as its failure.
        if (error.Kind() != ErrorKind::Statement || connection.Interrupted()) throw;
        // Refused or lost? A connection that still answers lost nothing,
        // and the run goes on without this table.
        bool alive = true;
        try {
          connection.Query(dialect.ping, {}, [](const db::Rows&) {});
        } catch (const Error&) {
          alive = false;  // the statement's own failure is the one to report
        }
        if (!alive) throw;
        // Replaces the whole element, so no values remain beside the failure. The step then
        // returns normally and counts as done, which lets the other reads continue.
        values = AggregateValues{.failure = error.what()};
      }
      values.readAt = Time::Now();
      VLOG(1) << fmt::format(
          "validation read of {} took {:.3f} s", label,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    });
  }
  read.Run();
  return out;
}

void DBSource::switchDB(const std::string& database) {
  // If connect throws, `db` stays null: connection() then throws, while firstColumn and sampleRows
  // answer empty lists.
  db.reset();
  db = connect(database);
}

std::unique_ptr<db::Connection> DBSource::connect(const std::string& database) {
  try {
    return openConnection(database);
  } catch (const Error& error) {
    // Written now rather than when the run ends: a read on several
    // connections meets it among the other statements' reports.
    if (error.Kind() == ErrorKind::Connect && ReportsConnectFailures(config.DBType))
      db::ReportConnectFailure(error.what());
    throw;
  }
}

// A database that several rules match is still listed once, as the search stops at the first
// matching rule.
std::vector<std::string> DBSource::databasesSelectable(
    const std::vector<std::string>& databases) const {
  std::vector<std::string> out;
  for (const std::string& database : databases)
    if (std::any_of(config.TableRules.begin(), config.TableRules.end(),
                    [&](const TableRule& rule) {
                      return RegMatchString(rule.DatabasePattern, database);
                    }))
      out.push_back(database);
  return out;
}

// The two kinds of empty answer differ: nullopt means read every schema, an empty list means that
// no listed schema can hold a selected table. The latter also results when no rule applies to the
// database.
std::optional<std::vector<std::string>> DBSource::schemasSelectable(
    const std::string& database, const std::function<std::vector<std::string>()>& list) const {
  std::vector<const TableRule*> applying;
  for (const TableRule& rule : config.TableRules) {
    if (!RegMatchString(rule.DatabasePattern, database)) continue;
    // Compared as text, before `list` is called, so this case costs no statement. Another pattern
    // that happens to match everything still takes the listing and gets the full list back.
    if (rule.SchemaPattern == ".*") return std::nullopt;
    applying.push_back(&rule);
  }
  std::vector<std::string> listed;
  try {
    listed = list();
  } catch (const Error& error) {
    LOG(WARNING) << "database " << database << ": the schemas could not be listed, so all are read: "
                 << error.what();
    return std::nullopt;
  }
  std::vector<std::string> selectable;
  for (std::string& schema : listed)
    if (std::any_of(applying.begin(), applying.end(), [&](const TableRule* rule) {
          return RegMatchString(rule->SchemaPattern, schema);
        }))
      selectable.push_back(schema);
  VLOG(1) << fmt::format("database {}: {} schemas listed; the rules can select tables in {}",
                         database, listed.size(), selectable.size());
  return selectable;
}

void DBSource::noteDatabases(std::vector<std::string> listed, std::vector<std::string> read) {
  // Logged before the moves below, which take the contents of both lists.
  VLOG(1) << fmt::format("the server listed {} databases; the rules can select tables in {}",
                         listed.size(), read.size());
  databases_ = DatabaseListing{.listed = std::move(listed), .read = std::move(read)};
}

CatalogRecords DBSource::BuildFromSnapshot(CatalogSnapshot snapshot) {
  // A database the rules select but the snapshot's own rules left unread
  // would silently lose its tables.
  if (snapshot.databases) {
    std::unordered_set<std::string> read(snapshot.databases->read.begin(),
                                         snapshot.databases->read.end());
    // With a, b and c listed and only a read, b and c are unread; a rule that matches c makes the
    // check fail and name c. A snapshot without a database listing skips the check.
    std::vector<std::string> unread;
    for (const std::string& name : snapshot.databases->listed)
      if (!read.contains(name)) unread.push_back(name);
    std::vector<std::string> wanted = databasesSelectable(unread);
    if (!wanted.empty())
      throw Error(fmt::format(
          "catalog snapshot {}: the rules select tables in database \"{}\", which the server "
          "listed but the snapshot did not read: take a new snapshot (-dump_catalog) with "
          "these rules",
          config.FromCatalogPath, wanted.front()));
  }
  databases_ = std::move(snapshot.databases);
  tables_ = std::move(snapshot.tables);
  columns_ = std::move(snapshot.columns);
  keyColumns_ = std::move(snapshot.keyColumns);
  // Keys are marked before the pointers go out. The facts and the database listing are restored
  // too, so a replay can itself write a complete snapshot.
  markPrimaryKeys(keyColumns_);
  restoreFacts(snapshot.facts);
  CatalogRecords records = ownRecords();
  snapshotRecords(records);
  return records;
}

// Emptying the deques invalidates the pointers an earlier Build handed out, so its records must no
// longer be in use.
CatalogRecords DBSource::Build(const Time& now) {
  tables_.clear();
  columns_.clear();
  keyColumns_.clear();
  CatalogRecords records = readCatalog(now);
  // `records` may already point into this deque, so marks must be set on the elements in place;
  // adding or removing elements here could leave `records` out of step.
  markPrimaryKeys(keyColumns_);
  snapshotRecords(records);
  return records;
}

CatalogRecords DBSource::ownRecords() {
  return {Pointers(tables_), Pointers(columns_), Pointers(keyColumns_)};
}

// The records are handed over now but the facts wait for WriteSnapshot, because Settle may look
// them up only after the selection.
void DBSource::snapshotRecords(const CatalogRecords& records) {
  if (snapshotPath_.empty()) return;
  snapshot_.emplace(snapshotPath_);
  snapshot_->Records(config.DBType, records.tables, records.columns, records.keyColumns);
}

// Needs a path from SnapshotTo and a catalog read after it; otherwise there is no writer and this
// throws. The writer is dropped at the end, so a second call without a new read throws as well.
void DBSource::WriteSnapshot() {
  if (!snapshot_) throw Error("no catalog was read to write a snapshot of");
  snapshot_->Finish(databases_, snapshotFacts());
  snapshot_.reset();
}

db::ConnectParams DBSource::connectParams(const std::string& database) const {
  return {.host = config.DBHost,
          .port = config.DBPort,
          .user = config.DBUser,
          .password = config.DBPassword,
          .database = database,
          .timeoutSeconds = config.DBTimeoutSeconds};
}

db::Connection& DBSource::connection() {
  if (!db) throw Error("the source database is not connected");
  return *db;
}

// An empty list can mean no connection, a failed statement or no rows. Rows received before a
// failure are dropped, so part of a listing is never taken for the whole. A NULL becomes an empty
// string and keeps its place.
std::vector<std::string> DBSource::firstColumn(const db::Select& select) {
  std::vector<std::string> out;
  if (!db) return out;
  try {
    db->Query(select, [&](const db::Rows& rows) { out.emplace_back(rows.Get(0).value_or("")); });
  } catch (const Error&) {
    // Deliberately an empty list: these listings do not fail.
    out.clear();
  }
  return out;
}

// NULL stays nullopt, distinct from an empty text. Rows are keyed by column name, so of two
// columns with the same name the later value remains.
std::vector<SampleRow> DBSource::sampleRows(std::string_view sql, std::span<const db::Param> args) {
  std::vector<SampleRow> out;
  if (!db) return out;
  try {
    db->Query(sql, args, [&](const db::Rows& rows) {
      SampleRow& row = out.emplace_back();
      for (size_t i = 0; i < rows.Columns().size(); ++i) {
        std::optional<std::string_view> value = rows.Get(i);
        row[rows.Columns()[i]] = value ? std::optional<std::string>(*value) : std::nullopt;
      }
    });
  } catch (const Error&) {
    // Deliberately an empty list: a sample does not fail.
    out.clear();
  }
  return out;
}

std::string encodeComment(std::string_view comment) {
  std::string out;
  out.reserve(comment.size());
  AppendEncodedComment(out, comment);
  return out;
}

}  // namespace cddl
