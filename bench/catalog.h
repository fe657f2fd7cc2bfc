// Large synthetic catalogs shaped like a MySQL server's, for benchmarks of
// the rule matching and of everything after it. The same shape and seed
// always give the same catalog.
//
// What a catalog holds (MySQL style: the catalog field carries the schema):
//   - shard groups that merge: databases shop_01..shop_NN, each with tables
//     orders_0..orders_M of identical columns, beside a few ordinary tables;
//   - monthly tables whose columns drift, so their rule keeps them apart:
//     databases audit_01..audit_NN with audit_log_YYYYMM;
//   - scratch tables tmp_* that the rules drop;
//   - ordinary tables of 5 to 60 columns in databases app_001..app_NNN,
//     filling up to the requested totals.
// Tables come ordered by database and name, columns by ordinal position
// only (tables interleaved), key columns table by table, as the MySQL
// reader receives them. A quarter of the columns and every table carry a
// long comment; some primary keys use SQL Server's "PK__" names, and there
// are unique and foreign keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/types.h"
#include "conf/config.h"
#include "model/column.h"
#include "model/key_column_usage.h"
#include "model/table.h"

namespace cddl::bench {

struct CatalogShape {
  size_t tables = 100'000;
  size_t columns = 2'000'000;
  size_t keyColumns = 200'000;
  // Merging shard groups: shopDatabases × ordersPerShop tables.
  size_t shopDatabases = 32;
  size_t ordersPerShop = 64;
  // Non-merging monthly tables, 120 months per audit database.
  size_t auditTables = 2'400;
  // Dropped scratch tables.
  size_t tmpTables = 4'000;
  uint64_t seed = 20240601;
};

struct Catalog {
  std::deque<Table> tables;
  std::deque<Column> columns;
  std::deque<KeyColumnUsage> keyColumns;
};

// Appends a catalog of the shape to the three lists. The totals are met
// exactly; the shape's groups must leave room for at least 5 columns and
// one key column per ordinary table.
void GenerateCatalog(const CatalogShape& shape, std::deque<Table>& tables,
                     std::deque<Column>& columns,
                     std::deque<KeyColumnUsage>& keyColumns);
Catalog GenerateCatalog(const CatalogShape& shape);

// Appends the three rules the catalog is made for, as the loader gives
// them (FromShardingSrc true):
//   1  every table whose name does not begin with tmp_ ("^(?!tmp_)", a
//      lookahead only the backtracking engine takes);
//   2  shop_NN.orders_N, which merge per rule into one table;
//   3  audit_NN.audit_log_YYYYMM, which do not merge.
// A later rule overrides an earlier one, so rule 1 keeps the rest.
void AddRules(Config& config);

}  // namespace cddl::bench
