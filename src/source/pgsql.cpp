#include "source/pgsql.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "common/error.h"
#include "common/patterns.h"
#include "common/quote.h"
#include "db/pgsql.h"
#include "db/scan.h"
#include "model/partitions.h"
#include "source/catalog_read.h"

namespace cddl {
namespace {

constexpr int64_t kYearSeconds = 365 * 86400;

// --- catalog statements ---------------------------------------------------

// format('%I.%I') quotes each part as the server would, so that mixed-case,
// blank or dotted names resolve to their own table instead of failing the
// whole statement.
constexpr std::string_view kTablesSelection =
    "table_name, table_schema, table_catalog, "
    "pg_table_size(format('%I.%I', table_schema, table_name)) as data_length, "
    "pg_indexes_size(format('%I.%I', table_schema, table_name)) as index_length";
constexpr std::string_view kNotSystemSchema =
    "table_schema not in ('information_schema', 'pg_catalog')";
// What information_schema does not tell of a table: whether it is
// partitioned, the table it is a partition of (pg_inherits lists old-style
// inheritance too; relispartition tells declarative partitions apart), and
// whether it is unlogged.
constexpr std::string_view kTablesRelation =
    "information_schema.tables"
    " join pg_namespace tn on tn.nspname = table_schema"
    " join pg_class tc on tc.relnamespace = tn.oid and tc.relname = table_name"
    " left join pg_inherits ti on tc.relispartition and ti.inhrelid = tc.oid"
    " left join pg_class pc on pc.oid = ti.inhparent"
    " left join pg_namespace pn on pn.oid = pc.relnamespace";
constexpr std::string_view kPartitioningSelection =
    ", tc.relkind = 'p' as is_partitioned, tc.relpersistence = 'u' as is_unlogged"
    ", pn.nspname as partition_parent_schema, pc.relname as partition_parent_name";

db::Select DatabasesQuery() {
  return {.relation = "pg_database",
          .selection = "datname",
          .condition = "datistemplate=false",
          .args = {},
          .order = ""};
}

// The tables of the database, of `schemas` only when given (and the
// partitions of any).
db::Select TablesQuery(const std::optional<std::vector<std::string>>& schemas) {
  db::Select select{.relation = std::string(kTablesRelation),
                    .selection = fmt::format("{}{}", kTablesSelection, kPartitioningSelection),
                    .condition = fmt::format("table_type=? and {}", kNotSystemSchema),
                    .args = {std::string("BASE TABLE")},
                    .order = "TABLE_SCHEMA asc, TABLE_NAME asc"};
  // Partitions are read in every schema: one may stand in a schema no rule
  // names and still hold rows of a partitioned table a rule selects.
  if (schemas) {
    select.condition += " and (table_schema in ? or tc.relispartition)";
    select.args.emplace_back(*schemas);
  }
  return select;
}

// The schemas of the connected database, but the server's own.
db::Select SchemaListQuery() {
  return {.relation = "pg_namespace",
          .selection = "nspname",
          .condition = "nspname not like ? and nspname <> ?",
          .args = {std::string("pg\\_%"), std::string("information_schema")},
          .order = "nspname asc"};
}

// The columns and key-column statements: names and schemas are matched
// independently, so a few rows of other tables may come back; the rule
// matching leaves them out.
db::Select OfTables(std::string_view relation, const std::string& database,
                    std::vector<std::string> names, std::vector<std::string> schemas,
                    std::string order, std::string_view also = "") {
  std::string condition = "table_catalog = ? and table_name in ? and table_schema in ?";
  if (!also.empty()) fmt::format_to(std::back_inserter(condition), " and {}", also);
  return {.relation = std::string(relation),
          .selection = "*",
          .condition = std::move(condition),
          .args = {database, std::move(names), std::move(schemas)},
          .order = std::move(order)};
}

// A foreign key's columns point at a unique constraint of another table;
// those of primary keys and unique constraints point nowhere. Only the
// latter make rows unique and may become a table's key.
constexpr std::string_view kNotForeignKey = "position_in_unique_constraint is null";

// The key columns of the unique indexes no constraint stands behind, laid
// out as key_column_usage and named by the index: such an index identifies
// rows as a unique constraint does when it is valid, covers every row (no
// predicate), has no expression and only NOT NULL key columns. Its
// included columns are no part of the key.
db::Select UniqueIndexQuery(std::vector<std::string> names, std::vector<std::string> schemas) {
  return {
      .relation =
          "pg_index x join pg_class ic on ic.oid = x.indexrelid"
          " join pg_class c on c.oid = x.indrelid"
          " join pg_namespace n on n.oid = c.relnamespace"
          " cross join lateral unnest(x.indkey[0:x.indnkeyatts - 1])"
          " with ordinality as k(attnum, ordinal_position)"
          " join pg_attribute a on a.attrelid = c.oid and a.attnum = k.attnum",
      .selection = "current_database() as table_catalog, n.nspname as table_schema, "
                   "c.relname as table_name, a.attname as column_name, "
                   "ic.relname as constraint_name, k.ordinal_position",
      .condition =
          "x.indisunique and x.indisvalid and x.indpred is null and x.indexprs is null"
          " and not exists (select from pg_constraint s where s.conindid = x.indexrelid"
          " and s.conrelid = x.indrelid and s.contype in ('p', 'u'))"
          " and not exists (select from pg_attribute na where na.attrelid = x.indrelid"
          " and na.attnum = any (x.indkey[0:x.indnkeyatts - 1]) and not na.attnotnull)"
          " and c.relname in ? and n.nspname in ?",
      .args = {std::move(names), std::move(schemas)},
      .order = "n.nspname asc, c.relname asc, ic.relname asc, k.ordinal_position asc"};
}

db::Select SchemasQuery(const std::string& database) {
  return {.relation = std::string(Table::TableName()),
          .selection = "table_schema",
          .condition = fmt::format("table_type=? and table_catalog = ? and {}", kNotSystemSchema),
          .args = {std::string("BASE TABLE"), database},
          .order = "TABLE_SCHEMA asc, TABLE_NAME asc"};
}

db::Select TableNamesQuery(const std::string& database, const std::string& schema) {
  return {.relation = std::string(Table::TableName()),
          .selection = "table_name",
          .condition = "table_type=? and table_catalog = ? and table_schema = ?",
          .args = {std::string("BASE TABLE"), database, schema},
          .order = "TABLE_SCHEMA asc, TABLE_NAME asc"};
}

// Appends `name` unless it is already in the list.
void AddOnce(std::vector<std::string>& list, std::unordered_set<std::string>& seen,
             const std::string& name) {
  if (seen.insert(name).second) list.push_back(name);
}


}  // namespace

PostgreSQLSource::PostgreSQLSource(const Config& config) : DBSource(config) {}

const AggregateDialect& PostgreSQLSource::aggregateDialect() const {
  // Booleans are their own condition; extremes in the ISO form.
  static constexpr AggregateDialect kPostgreSQL{.isTrue = "{}", .asText = "CAST({} AS text)"};
  return kPostgreSQL;
}

std::unique_ptr<db::Connection> PostgreSQLSource::openConnection(const std::string& database) {
  return db::PgConnection::Open(connectParams(database));
}

std::vector<std::string> PostgreSQLSource::Databases() {
  return firstColumn(DatabasesQuery());
}

std::vector<std::string> PostgreSQLSource::Schemas(const std::string& database) {
  switchDB(database);
  return firstColumn(SchemasQuery(database));
}

std::vector<std::string> PostgreSQLSource::Tables(const std::string& database,
                                                  const std::string& schema) {
  switchDB(database);
  return firstColumn(TableNamesQuery(database, schema));
}

std::vector<SampleRow> PostgreSQLSource::Sample(const std::string& database,
                                                const std::string& schema,
                                                const std::string& table, int64_t count) {
  switchDB(database);
  std::string sql = fmt::format("SELECT * FROM {}.{} LIMIT ?", db->QuoteIdentifier(schema),
                                db->QuoteIdentifier(table));
  std::vector<db::Param> args{count};
  return sampleRows(sql, args);
}

CatalogRecords PostgreSQLSource::readCatalog(const Time& now) {
  const Time created = Time::Local(now.unix - kYearSeconds);

  std::vector<std::string> databases = Databases();
  if (databases.empty()) throw Error("Failed to get databases from pgsql.");

  const auto& rules = config.TableRules;
  auto tableMatches = [&](const Table& table) {
    return std::any_of(rules.begin(), rules.end(), [&](const TableRule& rule) {
      return RegMatchString(rule.DatabasePattern, table.TABLE_CATALOG) &&
             RegMatchString(rule.SchemaPattern, table.TABLE_SCHEMA) &&
             RegMatchString(rule.TablePattern, table.TABLE_NAME);
    });
  };

  struct DatabaseRead : DatabaseRecords {
    // The kept tables' names and schemas, for the columns and key columns.
    std::vector<std::string> names, schemas;
  };
  std::deque<DatabaseRead> reads;
  std::vector<std::string> selectable = databasesSelectable(databases);
  for (const std::string& database : selectable) reads.emplace_back().name = database;
  noteDatabases(std::move(databases), std::move(selectable));

  // Databases are read side by side, each on connections of its own: the
  // tables first, then their columns and key columns at once.
  CatalogRead read([this](const std::string& database) { return connect(database); });
  for (DatabaseRead& one : reads) {
    size_t tables = read.Add(one.name, one.name + " tables", [&](db::Connection& connection) {
      std::optional<std::vector<std::string>> schemas = schemasSelectable(one.name, [&] {
        std::vector<std::string> names;
        connection.Query(SchemaListQuery(), [&](const db::Rows& rows) {
          names.emplace_back(rows.Get(0).value_or(""));
        });
        return names;
      });
      // No schema a rule can select from: no table to read.
      if (schemas && schemas->empty()) return;
      std::deque<Table> rows;
      Scan(connection, TablesQuery(schemas), rows);
      std::vector<const Table*> listed;
      listed.reserve(rows.size());
      for (const Table& table : rows) listed.push_back(&table);
      std::vector<bool> matches(rows.size());
      for (size_t i = 0; i < rows.size(); ++i) matches[i] = tableMatches(rows[i]);
      // A partition is read with a partitioned table a rule selects,
      // whatever its own name, as the selection folds it in there; its
      // columns are the partitioned table's.
      PartitionTree tree(listed);
      auto underSelected = [&](uint32_t i) {
        for (uint32_t p = tree.Parent(i); p != PartitionTree::kNone; p = tree.Parent(p))
          if (matches[p]) return true;
        return false;
      };
      std::unordered_set<std::string> seenNames, seenSchemas;
      for (uint32_t i = 0; i < rows.size(); ++i) {
        Table& table = rows[i];
        table.CREATE_TIME = created;
        if (matches[i]) {
          AddOnce(one.names, seenNames, table.TABLE_NAME);
          AddOnce(one.schemas, seenSchemas, table.TABLE_SCHEMA);
        } else if (!underSelected(i)) {
          continue;
        }
        one.tables.push_back(std::move(table));
      }
    });
    read.Add(one.name, one.name + " columns", [&](db::Connection& connection) {
      Scan(connection,
           OfTables(Column::TableName(), one.name, one.names, one.schemas, "ORDINAL_POSITION asc"),
           one.columns);
    }, tables);
    read.Add(one.name, one.name + " key columns", [&](db::Connection& connection) {
      Scan(connection,
           OfTables(KeyColumnUsage::TableName(), one.name, one.names, one.schemas,
                    std::string(kKeyColumnOrder), kNotForeignKey),
           one.keyColumns);
      // After the constraints: a table's unique constraints go before its
      // unique indexes when the key is chosen.
      Scan(connection, UniqueIndexQuery(one.names, one.schemas), one.keyColumns);
    }, tables);
  }
  runDatabaseReads(read, reads);

  if (tables_.empty()) throw Error("Failed to get rows from information_schema.tables.");
  if (columns_.empty()) throw Error("Failed to get rows from information_schema.columns.");

  return ownRecords();
}

void PostgreSQLSource::markPrimaryKeys(std::deque<KeyColumnUsage>& keys) const {
  for (KeyColumnUsage& key : keys) {
    std::string_view name = key.CONSTRAINT_NAME;
    key.IS_PRIMARY_KEY = (name.size() >= 5 && name.ends_with("_pkey")) || name == "PRIMARY";
  }
}

}  // namespace cddl
