#include "source/sqlserver.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <iterator>

#include "common/error.h"
#include "common/patterns.h"
#include "common/quote.h"
#include "db/scan.h"
#include "db/tds.h"
#include "source/catalog_read.h"

namespace cddl {
namespace {

// --- catalog statements ---------------------------------------------------

// Upper case: in a database with a case-sensitive collation the views have
// no other name.
constexpr std::string_view kTablesView = "INFORMATION_SCHEMA.TABLES";
constexpr std::string_view kColumnsView = "INFORMATION_SCHEMA.COLUMNS";
constexpr std::string_view kKeysView = "INFORMATION_SCHEMA.KEY_COLUMN_USAGE";
constexpr std::string_view kSchemataView = "INFORMATION_SCHEMA.SCHEMATA";
// The view lists foreign keys too, which make no row unique: only primary
// keys and unique constraints may become a table's key.
constexpr std::string_view kUniqueConstraint =
    "EXISTS (SELECT 1 FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS c WHERE "
    "c.CONSTRAINT_SCHEMA = KEY_COLUMN_USAGE.CONSTRAINT_SCHEMA AND "
    "c.CONSTRAINT_NAME = KEY_COLUMN_USAGE.CONSTRAINT_NAME AND "
    "c.CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE'))";

db::Select CatalogQuery(std::string_view view, std::string condition, std::vector<db::Param> args,
                        std::string order, std::string selection = "*") {
  return {.relation = std::string(view),
          .selection = std::move(selection),
          .condition = std::move(condition),
          .args = std::move(args),
          .order = std::move(order)};
}

// A catalog view's statement, of `schemas` only when given.
db::Select OfSchemas(std::string_view view, std::string condition, std::vector<db::Param> args,
                     std::string order, const std::optional<std::vector<std::string>>& schemas) {
  if (schemas) {
    condition = condition.empty() ? "TABLE_SCHEMA in ?"
                                  : fmt::format("{} and TABLE_SCHEMA in ?", condition);
    args.emplace_back(*schemas);
  }
  return CatalogQuery(view, std::move(condition), std::move(args), std::move(order));
}

// Reads every row of `select` into `out`; a failure names the view and
// carries the server's message.
template <class R>
void ReadView(db::Connection& connection, std::string_view view, const db::Select& select,
              std::deque<R>& out) {
  try {
    Scan(connection, select, out);
  } catch (const std::exception& cause) {
    throw Error::Wrap(fmt::format("Failed to get rows from {}", view), cause);
  }
}

}  // namespace

const AggregateDialect& SQLServerSource::aggregateDialect() const {
  // COUNT overflows past 2^31 rows; LEN drops trailing blanks, which the
  // target counts; style 121 is "yyyy-mm-dd hh:mi:ss.fffffff".
  static constexpr AggregateDialect kSQLServer{.count = "COUNT_BIG({})",
                                               .length = "(LEN({} + N'x') - 1)",
                                               .isTrue = "{} = 1",
                                               .asText = "CONVERT(varchar(27), {}, 121)"};
  return kSQLServer;
}

std::unique_ptr<db::Connection> SQLServerSource::openConnection(const std::string& database) {
  return db::TdsConnection::Open(connectParams(database));
}

std::vector<std::string> SQLServerSource::listDatabases(std::string* why) {
  std::vector<std::string> names;
  // master.sys.databases is not there on Azure SQL Database connected to a
  // user database; sys.databases is.
  for (std::string_view relation : {"master.sys.databases", "sys.databases"}) {
    try {
      names.clear();
      connection().Query(CatalogQuery(relation, "", {}, "", "name"),
                         [&](const db::Rows& rows) { names.emplace_back(rows.Get(0).value_or("")); });
      return names;
    } catch (const Error& error) {
      if (why != nullptr) *why = error.what();
    }
  }
  names.clear();
  return names;
}

std::vector<std::string> SQLServerSource::Databases() { return listDatabases(nullptr); }

std::vector<std::string> SQLServerSource::Schemas(const std::string& database) {
  switchDB(database);
  return firstColumn(
      CatalogQuery(kSchemataView, "CATALOG_NAME = ?", {database}, "", "SCHEMA_NAME"));
}

std::vector<std::string> SQLServerSource::Tables(const std::string& database,
                                                 const std::string& schema) {
  switchDB(database);
  return firstColumn(CatalogQuery(kTablesView, "TABLE_CATALOG = ? AND TABLE_SCHEMA = ?",
                                  {database, schema}, "", "TABLE_NAME"));
}

std::vector<SampleRow> SQLServerSource::Sample(const std::string& database,
                                               const std::string& schema,
                                               const std::string& table, int64_t count) {
  switchDB(database);
  std::string sql = fmt::format("SELECT TOP ({}) * FROM {}.{}.{}", count,
                                db::TdsQuoteIdentifier(database), db::TdsQuoteIdentifier(schema),
                                db::TdsQuoteIdentifier(table));
  return sampleRows(sql, {});
}

CatalogRecords SQLServerSource::readCatalog(const Time&) {

  std::string why;
  std::vector<std::string> databases = listDatabases(&why);
  if (databases.empty()) {
    constexpr std::string_view kNoDatabases = "Failed to get databases from sqlserver.";
    throw Error(why.empty() ? std::string(kNoDatabases) : fmt::format("{}: {}", kNoDatabases, why));
  }

  struct DatabaseRead : DatabaseRecords {
    // The schemas read; none: all of them.
    std::optional<std::vector<std::string>> schemas;
  };
  std::deque<DatabaseRead> reads;
  std::vector<std::string> selectable = databasesSelectable(databases);
  for (const std::string& database : selectable) reads.emplace_back().name = database;
  noteDatabases(std::move(databases), std::move(selectable));

  // Databases are read side by side, each on connections of its own: the
  // tables first, then the columns and key columns at once.
  CatalogRead read([this](const std::string& database) { return connect(database); });
  for (DatabaseRead& one : reads) {
    size_t tables = read.Add(one.name, one.name + " tables", [&](db::Connection& connection) {
      one.schemas = schemasSelectable(one.name, [&] {
        std::vector<std::string> names;
        connection.Query(CatalogQuery(kSchemataView, "", {}, "SCHEMA_NAME asc", "SCHEMA_NAME"),
                         [&](const db::Rows& rows) {
                           names.emplace_back(rows.Get(0).value_or(""));
                         });
        return names;
      });
      // No schema a rule can select from: no table, column or key to read.
      if (one.schemas && one.schemas->empty()) return;
      ReadView(connection, kTablesView,
               OfSchemas(kTablesView, "TABLE_TYPE=?", {std::string("BASE TABLE")},
                         "TABLE_SCHEMA asc, TABLE_NAME asc", one.schemas),
               one.tables);
    });
    read.Add(one.name, one.name + " columns", [&](db::Connection& connection) {
      if (one.schemas && one.schemas->empty()) return;
      ReadView(connection, kColumnsView,
               OfSchemas(kColumnsView, "", {}, "ORDINAL_POSITION asc", one.schemas), one.columns);
    }, tables);
    read.Add(one.name, one.name + " key columns", [&](db::Connection& connection) {
      if (one.schemas && one.schemas->empty()) return;
      ReadView(connection, kKeysView,
               OfSchemas(kKeysView, std::string(kUniqueConstraint), {},
                         std::string(kKeyColumnOrder), one.schemas),
               one.keyColumns);
    }, tables);
  }
  runDatabaseReads(read, reads);
  return ownRecords();
}

void SQLServerSource::markPrimaryKeys(std::deque<KeyColumnUsage>& keys) const {
  for (KeyColumnUsage& key : keys) key.IS_PRIMARY_KEY = key.CONSTRAINT_NAME.starts_with("PK__");
}

}  // namespace cddl
