#include "source/clickhouse.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/error.h"
#include "common/quote.h"
#include "db/clickhouse/connection.h"
#include "db/clickhouse/types.h"
#include "db/scan.h"

namespace cddl {
namespace {

// Connect, read and write time-out when [db] timeout is not given.
constexpr int64_t kDefaultTimeoutSeconds = 10;

// --- catalog statements ----------------------------------------------------

constexpr std::string_view kSystemDatabases =
    "('information_schema', 'INFORMATION_SCHEMA', 'system')";

// The statements of a current server, with the parts that older servers
// lack left as fields: the table-name column of system.tables ({name}), the
// row count ({rows}, {partRows}) and the comment ({comment}).
constexpr std::string_view kTablesTemplate =
    "select a.database as table_catalog, a.database as table_schema, a.{name} as table_name,\n"
    "\t{rows} as table_rows, a.engine as engine, {comment} as table_comment, b.*\n"
    "from system.tables a\n"
    "left join (\n"
    "\tselect table, database, {partRows}sum(primary_key_bytes_in_memory) as index_length, "
    "sum(bytes_on_disk) as data_length, min(min_date) as create_time from system.parts "
    "where active and database not in {system}{only} group by database, table \n"
    ") b\n"
    "on a.{name} = b.table and a.database = b.database\n"
    "where a.database not in {system} and a.is_temporary = 0 and "
    "(engine like '%MergeTree' or engine like '%Log'){aOnly}\n"
    "order by a.database asc, a.{name} asc;";

constexpr std::string_view kViewsTemplate =
    "select uuid, database as table_catalog, database as table_schema, {name} as table_name, "
    "{comment} as table_comment from system.tables where engine = 'MaterializedView'{only};";

constexpr std::string_view kColumnsTemplate =
    "select * from information_schema.columns a left join system.columns b on a.table_schema = "
    "b.database and a.table_name = b.table and a.column_name = b.name where a.table_schema not in "
    "('information_schema', 'INFORMATION_SCHEMA', 'system'){only} order by a.ORDINAL_POSITION asc";

// The same records from system.columns alone. Position and precision come
// from the rows (see CompleteColumns): older servers have neither.
constexpr std::string_view kOldColumnsTemplate =
    "select database as table_catalog, database as table_schema, table as table_name, "
    "name as column_name, if(default_kind = '', NULL, default_expression) as column_default, "
    "default_kind, "
    "startsWith(type, 'Nullable(') as is_nullable, type as data_type, type as column_type, "
    "comment as column_comment, is_in_partition_key, is_in_sorting_key, is_in_sampling_key "
    "from system.columns where database not in ('information_schema', 'INFORMATION_SCHEMA', "
    "'system'){only}";

constexpr std::string_view kProbeDatabase =
    "select name from system.databases where name = 'information_schema'";
constexpr std::string_view kProbeTableColumns =
    "select name from system.columns where database = 'system' and table = 'tables' and "
    "name in ('uuid', 'total_rows', 'comment', 'table')";

constexpr std::string_view kTablesStep = "Failed to get rows from information_schema.tables.";
constexpr std::string_view kColumnsStep = "Failed to get rows from information_schema.columns.";
constexpr std::string_view kInnerId = ".inner_id.";

// Runs a catalog statement and appends a record per row. A statement that
// fails gives no rows, not an error: the caller's emptiness check reports
// it. Rows read before a failure are dropped with it, and the server's
// message goes to the log so that the later message can be explained.
template <class R>
void ReadCatalog(db::Connection& connection, std::string_view sql, std::deque<R>& out,
                 std::span<const db::Param> args = {}) {
  size_t before = out.size();
  try {
    connection.Query(sql, args, RecordFiller<R>(out));
  } catch (const Error& error) {
    out.resize(before);
    LOG(WARNING) << "ClickHouse catalog statement failed, read as no rows: " << error.what()
                 << " [" << sql << "]";
  }
}

// The first column of every row; an empty list when the statement fails.
std::vector<std::string> FirstColumn(db::Connection& connection, std::string_view sql,
                                     std::vector<db::Param> args = {}) {
  std::vector<std::string> out;
  try {
    connection.Query(sql, args, [&](const db::Rows& rows) {
      out.emplace_back(rows.Get(0).value_or(""));
    });
  } catch (const Error& error) {
    // These listings answer an empty list for a failed statement.
    LOG(WARNING) << "ClickHouse statement failed: " << error.what();
    out.clear();
  }
  return out;
}

// --- reading the catalog -----------------------------------------------------

bool StartsWithInnerId(std::string_view name) { return name.starts_with(kInnerId); }

std::string TableKey(std::string_view schema, std::string_view name) {
  std::string key(schema);
  key += '\0';
  key += name;
  return key;
}

// Fills what system.columns does not hold: each column's place in its
// table (its rows come in the table's column order), a decimal's precision
// and scale and an integer's width as a current server reports them; then
// orders the columns by position, as the current statement does.
void CompleteColumns(std::deque<Column>& columns) {
  std::unordered_map<std::string, uint64_t> placed;
  for (Column& column : columns) {
    column.ORDINAL_POSITION = ++placed[TableKey(column.TABLE_SCHEMA, column.TABLE_NAME)];
    std::string_view type = column.DATA_TYPE;
    if (type.starts_with(kNullable) && type.ends_with(')'))
      type = type.substr(kNullable.size(), type.size() - kNullable.size() - 1);
    if (auto decimal = DecimalPrecisionScale(type)) {
      std::tie(column.NUMERIC_PRECISION, column.NUMERIC_SCALE) = *decimal;
      continue;
    }
    if (std::optional<uint64_t> bits = IntegerBits(type)) column.NUMERIC_PRECISION = *bits;
  }
  std::stable_sort(columns.begin(), columns.end(), [](const Column& a, const Column& b) {
    return a.ORDINAL_POSITION < b.ORDINAL_POSITION;
  });
}

}  // namespace

ClickHouseSource::ClickHouseSource(const Config& config) : DBSource(config) {}

ClickHouseSource::ClickHouseSource(const Config& config, std::unique_ptr<db::Connection> connection)
    : ClickHouseSource(config) {
  db = std::move(connection);
}

const AggregateDialect& ClickHouseSource::aggregateDialect() const {
  // sum of no values is 0 here, NULL elsewhere.
  static constexpr AggregateDialect kClickHouse{.sum = "if(count({0}) = 0, NULL, sum({0}))",
                                                .length = "lengthUTF8({})",
                                                .asText = "toString({})"};
  return kClickHouse;
}

std::unique_ptr<db::Connection> ClickHouseSource::openConnection(const std::string& database) {
  // Every catalog statement names its database, so the session's default
  // database does not matter; 18.x servers have no information_schema to
  // default to.
  db::ConnectParams params = connectParams(database);
  // ClickHouse's own clients give up after 10 s without an answer.
  if (!config.DBTimeoutGiven) params.timeoutSeconds = kDefaultTimeoutSeconds;
  return db::ClickHouseConnection::Open(params);
}

ClickHouseSource::Statements ClickHouseSource::CatalogStatements(
    const Catalog& catalog, const std::optional<std::vector<std::string>>& databases) {
  std::string_view name = catalog.tableColumn ? "table" : "name";
  std::string_view comment = catalog.comment ? "comment" : "''";
  // Each restriction binds the database list once.
  auto only = [&](std::string_view column) {
    return databases ? fmt::format(" and {} in ?", column) : std::string();
  };
  auto bound = [&](size_t times) {
    return databases ? std::vector<db::Param>(times, *databases) : std::vector<db::Param>();
  };
  Statements out;
  out.tables = fmt::format(
      fmt::runtime(kTablesTemplate), fmt::arg("name", name),
      fmt::arg("rows", catalog.totalRows ? "a.total_rows" : "b.part_rows"),
      fmt::arg("comment", catalog.comment ? "a.comment" : "''"),
      fmt::arg("partRows", catalog.totalRows ? "" : "sum(rows) as part_rows, "),
      fmt::arg("system", kSystemDatabases), fmt::arg("only", only("database")),
      fmt::arg("aOnly", only("a.database")));
  out.tablesArgs = bound(2);
  // Storage tables are named by their view's UUID only where tables have
  // one (Atomic databases); elsewhere no view needs looking up.
  if (catalog.uuid) {
    out.views = fmt::format(fmt::runtime(kViewsTemplate), fmt::arg("name", name),
                            fmt::arg("comment", comment), fmt::arg("only", only("database")));
    out.viewsArgs = bound(1);
  }
  out.columns = catalog.informationSchema
                    ? fmt::format(fmt::runtime(kColumnsTemplate),
                                  fmt::arg("only", only("a.table_schema")))
                    : fmt::format(fmt::runtime(kOldColumnsTemplate),
                                  fmt::arg("only", only("database")));
  out.columnsArgs = bound(1);
  return out;
}

ClickHouseSource::Catalog ClickHouseSource::probeCatalog(db::Connection& connection) {
  Catalog catalog;
  try {
    std::vector<std::string> columns;
    connection.Query(kProbeTableColumns, {}, [&](const db::Rows& rows) {
      columns.emplace_back(rows.Get(0).value_or(""));
    });
    auto has = [&](std::string_view name) {
      return std::find(columns.begin(), columns.end(), name) != columns.end();
    };
    catalog.uuid = has("uuid");
    catalog.totalRows = has("total_rows");
    catalog.comment = has("comment");
    catalog.tableColumn = has("table");
    bool database = false;
    connection.Query(kProbeDatabase, {}, [&](const db::Rows&) { database = true; });
    catalog.informationSchema = database;
  } catch (const Error& error) {
    // The catalog statements of a current server then fail or succeed on
    // their own, as they would without the probe.
    LOG(WARNING) << "Could not find out what the ClickHouse catalog offers: " << error.what();
    return Catalog{};
  }
  return catalog;
}

CatalogRecords ClickHouseSource::readCatalog(const Time&) {
  db::Connection& connection = this->connection();
  views_.clear();

  const Catalog catalog = probeCatalog(connection);
  VLOG(1) << fmt::format(
      "ClickHouse catalog: information_schema {}, system.tables uuid {}, total_rows {}, "
      "comment {}, table {}",
      catalog.informationSchema, catalog.uuid, catalog.totalRows, catalog.comment,
      catalog.tableColumn);
  // Only the databases a rule can select from are read; a server that
  // cannot list them is read whole.
  std::vector<std::string> listed = Databases();
  std::vector<std::string> selectable = databasesSelectable(listed);
  std::optional<std::vector<std::string>> only;
  if (!listed.empty() && selectable.size() < listed.size()) only = selectable;
  noteDatabases(listed, only ? selectable : listed);
  if (only && only->empty()) return {};
  const Statements statements = CatalogStatements(catalog, only);

  // 1, 2: the tables of the engines kept, in the server's order.
  ReadCatalog(connection, statements.tables, tables_, statements.tablesArgs);
  if (tables_.empty()) throw Error(std::string(kTablesStep));
  std::vector<Table*> kept;
  for (Table& table : tables_) {
    const std::string& engine = table.ENGINE;
    if (engine == "MergeTree" || engine == "SummingMergeTree" ||
        engine == "ReplacingMergeTree" || engine.ends_with("Log"))
      kept.push_back(&table);
  }

  // 3: the views by the name of their storage table.
  std::unordered_map<std::string, const Table*> viewByStorage;
  if (!statements.views.empty())
    ReadCatalog(connection, statements.views, views_, statements.viewsArgs);
  for (const Table& view : views_) viewByStorage.emplace(fmt::format(".inner_id.{}", view.UUID), &view);
  auto viewOf = [&](const std::string& storage) -> const Table& {
    auto found = viewByStorage.find(storage);
    if (found == viewByStorage.end())
      throw Error(fmt::format("Name of table[{}] not found", storage));
    return *found->second;
  };

  // 4: storage tables under their view's name.
  // Current servers list a view's own columns as well as its storage
  // table's: under the view's name they would come twice.
  std::unordered_set<std::string> storedViewNames;
  for (Table* table : kept) {
    if (!StartsWithInnerId(table->TABLE_NAME)) continue;
    const Table& view = viewOf(table->TABLE_NAME);
    if (!view.TABLE_COMMENT.empty()) table->TABLE_COMMENT = view.TABLE_COMMENT;
    table->TABLE_NAME = view.TABLE_NAME;
    storedViewNames.insert(TableKey(view.TABLE_SCHEMA, view.TABLE_NAME));
  }

  // 5, 6: the columns, those of storage tables renamed alike.
  ReadCatalog(connection, statements.columns, columns_, statements.columnsArgs);
  if (columns_.empty()) throw Error(std::string(kColumnsStep));
  if (!catalog.informationSchema) CompleteColumns(columns_);
  std::vector<const Column*> columns;
  columns.reserve(columns_.size());
  for (Column& column : columns_) {
    // Some servers say YES and NO; the column line tests for "1".
    if (column.IS_NULLABLE == "YES") column.IS_NULLABLE = "1";
    else if (column.IS_NULLABLE == "NO") column.IS_NULLABLE = "0";
    if (StartsWithInnerId(column.TABLE_NAME)) {
      column.TABLE_NAME = viewOf(column.TABLE_NAME).TABLE_NAME;
    } else if (!storedViewNames.empty() &&
               storedViewNames.contains(TableKey(column.TABLE_SCHEMA, column.TABLE_NAME))) {
      continue;
    }
    columns.push_back(&column);
  }

  // 7: the sorting key, in the columns' order, is the primary key.
  for (const Column* kept : columns) {
    const Column& column = *kept;
    if (!column.IsInSortingKey) continue;
    KeyColumnUsage& key = keyColumns_.emplace_back();
    key.TABLE_CATALOG = column.TABLE_CATALOG;
    key.TABLE_SCHEMA = column.TABLE_SCHEMA;
    key.TABLE_NAME = column.TABLE_NAME;
    key.COLUMN_NAME = column.COLUMN_NAME;
    key.ORDINAL_POSITION = column.ORDINAL_POSITION;
    key.CONSTRAINT_NAME = "PRIMARY";
  }

  return {{kept.begin(), kept.end()}, std::move(columns), Pointers(keyColumns_)};
}

std::vector<std::string> ClickHouseSource::Databases() {
  if (!db) return {};
  return FirstColumn(*db,
                     "SELECT name FROM system.databases where name not in ('information_schema', "
                     "'INFORMATION_SCHEMA', 'system')");
}

std::vector<std::string> ClickHouseSource::Tables(const std::string& database,
                                                  const std::string&) {
  if (!db) return {};
  return FirstColumn(*db,
                     "select name from system.tables where database = ? and is_temporary = 0 "
                     "and (engine like '%MergeTree' or engine like '%Log') "
                     "and not startsWith(name, '.inner')",
                     {database});
}

std::vector<SampleRow> ClickHouseSource::Sample(const std::string& database, const std::string&,
                                                const std::string& table, int64_t count) {
  std::vector<SampleRow> out;
  if (!db) return out;
  std::string sql = fmt::format("SELECT * FROM {}.{} LIMIT {}", QuoteName(database),
                                QuoteName(table), std::max<int64_t>(count, 0));
  try {
    db->Query(sql, {}, [&](const db::Rows& rows) {
      SampleRow& row = out.emplace_back();
      for (size_t i = 0; i < rows.Columns().size(); ++i) {
        std::optional<std::string_view> value = rows.Get(i);
        row[rows.Columns()[i]] = value ? std::optional<std::string>(*value) : std::nullopt;
      }
    });
  } catch (const Error& error) {
    // A sample answers an empty list for a failed statement.
    LOG(WARNING) << "ClickHouse sample failed: " << error.what();
    out.clear();
  }
  return out;
}

void ClickHouseSource::markPrimaryKeys(std::deque<KeyColumnUsage>& keys) const {
  for (KeyColumnUsage& key : keys) key.IS_PRIMARY_KEY = true;
}

}  // namespace cddl
