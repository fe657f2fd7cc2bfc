/*
 * Builds a synthetic MySQL catalog in two stages. PlanTables fixes a sorted list of table plans
 * whose column and key counts add up to the requested totals, then GenerateCatalog expands the
 * plans into table, column and key column records. No state is kept between calls: random choices
 * are hashes of the seed or a table's id with a position, so a column worked out twice comes out
 * the same. A shape whose totals cannot be met throws std::invalid_argument before any record is
 * appended. AddRules holds patterns that fit the names made here, so the two must change together.
 */
#include "bench/catalog.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <vector>

namespace cddl::bench {
namespace {

// Deterministic on every platform, unlike the standard distributions.
uint64_t Mix(uint64_t x) {
  // Adding the constant first keeps an input of 0 from mapping to 0. The arithmetic wraps modulo
  // 2^64, as unsigned types define, and each step is reversible, so distinct inputs give distinct
  // results.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Only a is multiplied and only b is hashed beforehand, so swapping the arguments gives a
// different draw in general.
uint64_t Mix(uint64_t a, uint64_t b) { return Mix(a * 0x100000001B3ull ^ Mix(b)); }

// Decides where columns come from: Orders and Audit read fixed arrays, while Ordinary and Scratch
// take names by position and types from a hash.
enum class Kind { Orders, Audit, Ordinary, Scratch };

// The plan from which all records of one table are derived. Ordinary and scratch tables, the free
// ones, hold 0 columns and 0 keys until PlanTables spreads the remaining totals over them.
struct TableSpec {
  Kind kind;
  std::string database;
  std::string name;
  uint32_t columns;
  uint32_t keys;
  uint32_t month = 0;  // audit tables: months since the first one
  uint64_t id = 0;     // drives every random choice about the table
};

// Holds views, not copies. They point into constexpr arrays that live as long as the program,
// which is why a ColumnSpec can be returned by value.
struct ColumnSpec {
  std::string_view name;
  std::string_view dataType;
  std::string_view columnType;
};

// Order matters: an orders table has two key columns, which are the first two entries, so id gets
// PRIMARY and order_no gets uk_order_no. The array's size is also the column count of these
// tables.
constexpr std::array<ColumnSpec, 24> kOrderColumns = {{
    {"id", "bigint", "bigint(20)"},
    {"order_no", "varchar", "varchar(32)"},
    {"customer_id", "bigint", "bigint(20)"},
    {"shop_id", "int", "int(11)"},
    {"status", "tinyint", "tinyint(4)"},
    {"currency", "char", "char(3)"},
    {"total_amount", "decimal", "decimal(18,2)"},
    {"discount_amount", "decimal", "decimal(18,2)"},
    {"tax_amount", "decimal", "decimal(18,2)"},
    {"shipping_fee", "decimal", "decimal(10,2)"},
    {"payment_method", "varchar", "varchar(16)"},
    {"paid_at", "datetime", "datetime"},
    {"shipped_at", "datetime", "datetime"},
    {"delivered_at", "datetime", "datetime"},
    {"cancelled_at", "datetime", "datetime"},
    {"address_line", "varchar", "varchar(255)"},
    {"city", "varchar", "varchar(64)"},
    {"postcode", "varchar", "varchar(16)"},
    {"country", "char", "char(2)"},
    {"remark", "text", "text"},
    {"is_gift", "tinyint", "tinyint(1)"},
    {"version", "int", "int(10) unsigned"},
    {"created_at", "datetime", "datetime(3)"},
    {"updated_at", "timestamp", "timestamp(3)"},
}};

constexpr std::array<ColumnSpec, 16> kAuditColumns = {{
    {"id", "bigint", "bigint(20) unsigned"},
    {"actor_id", "bigint", "bigint(20)"},
    {"action", "varchar", "varchar(32)"},
    {"target_type", "varchar", "varchar(32)"},
    {"target_id", "bigint", "bigint(20)"},
    {"ip", "varbinary", "varbinary(16)"},
    {"user_agent", "varchar", "varchar(512)"},
    {"payload", "json", "json"},
    {"result", "tinyint", "tinyint(4)"},
    {"trace_id", "char", "char(32)"},
    {"created_at", "datetime", "datetime(6)"},
    {"partition_day", "date", "date"},
    // Added over the years: each month's table has one more of these per
    // two years, so neighbouring years differ.
    {"tenant_id", "int", "int(11)"},
    {"session_id", "char", "char(36)"},
    {"risk_score", "decimal", "decimal(5,2)"},
    {"region", "varchar", "varchar(8)"},
}};
// Up to four later columns are added to this, and 12 + 4 = 16 must stay within kAuditColumns,
// which is indexed directly by position.
constexpr uint32_t kAuditBaseColumns = 12;

// Names must be distinct, since ColumnName tells repeats within a table apart only by the number
// of the round.
constexpr std::array<std::string_view, 32> kColumnNames = {
    "id",          "tenant_id",  "name",        "code",        "status",
    "type",        "amount",     "quantity",    "price",       "currency",
    "description", "email",      "phone",       "address",     "city",
    "country",     "owner_id",   "parent_id",   "sort_order",  "is_active",
    "is_deleted",  "version",    "score",       "weight",      "tags",
    "extra",       "source",     "external_id", "valid_from",  "valid_to",
    "created_at",  "updated_at"};

// Entries are drawn with equal chance, so int, varchar and decimal, listed twice, come up twice as
// often as the others.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes = {{
    {"bigint", "bigint(20)"},
    {"int", "int(11)"},
    {"int", "int(10) unsigned"},
    {"tinyint", "tinyint(1)"},
    {"smallint", "smallint(6)"},
    {"varchar", "varchar(64)"},
    {"varchar", "varchar(255)"},
    {"char", "char(36)"},
    {"decimal", "decimal(18,4)"},
    {"decimal", "decimal(10,2)"},
    {"double", "double"},
    {"datetime", "datetime"},
    {"timestamp", "timestamp"},
    {"date", "date"},
    {"text", "text"},
    {"json", "json"},
}};

constexpr std::array<std::string_view, 20> kEntities = {
    "account",  "address",   "audit_trail", "campaign", "cart",
    "category", "customer",  "device",      "invoice",  "ledger",
    "login",    "message",   "payment",     "product",  "promotion",
    "refund",   "review",    "session",     "shipment", "warehouse"};

constexpr std::string_view kCommentWords =
    "identifier of the record as issued by the upstream service; kept for "
    "reconciliation with the nightly ledger export and the reporting views, "
    "see the data handbook for the meaning of each state and the history of "
    "this field across schema versions";

// A long comment of 60 to 220 bytes, cut at a varying point.
std::string Comment(std::string_view subject, uint64_t seed) {
  // Takes 40 to 219 bytes of the 244 in kCommentWords, so the text never reaches its end; the
  // subject and a colon come on top.
  size_t length = 40 + Mix(seed) % 180;
  return fmt::format("{}: {}", subject, kCommentWords.substr(0, length));
}

// Positions count from 1. The type hangs on the table's id and the position, the name on the
// position alone, so free tables share column names but differ in types.
ColumnSpec FreeColumn(const TableSpec& table, uint32_t position) {
  if (position == 1) return {"id", "bigint", "bigint(20)"};
  uint32_t k = position - 1;
  auto [dataType, columnType] = kTypes[Mix(table.id, position) % kTypes.size()];
  return {kColumnNames[k % kColumnNames.size()], dataType, columnType};
}

// For orders and audit tables the position must not exceed the table's column count, as it indexes
// the fixed array.
std::string ColumnName(const TableSpec& table, uint32_t position) {
  switch (table.kind) {
    case Kind::Orders:
      return std::string(kOrderColumns[position - 1].name);
    case Kind::Audit:
      return std::string(kAuditColumns[position - 1].name);
    case Kind::Ordinary:
    case Kind::Scratch:
      break;
  }
  std::string_view base = FreeColumn(table, position).name;
  // Beyond 32 columns the names start over with a suffix: position 34 gives index 33, base
  // tenant_id and round 1, hence tenant_id_1.
  uint32_t round = (position - 1) / kColumnNames.size();
  return round == 0 ? std::string(base) : fmt::format("{}_{}", base, round);
}

// The name in the result lacks the round suffix for free tables, so callers take only the types
// from here and the name from ColumnName.
ColumnSpec ColumnType(const TableSpec& table, uint32_t position) {
  switch (table.kind) {
    case Kind::Orders:
      return kOrderColumns[position - 1];
    case Kind::Audit:
      return kAuditColumns[position - 1];
    case Kind::Ordinary:
    case Kind::Scratch:
      break;
  }
  return FreeColumn(table, position);
}

// Draws `count` values in [low, high] adding up to exactly `total`, skewed
// towards the low end the way real column counts are.
std::vector<uint32_t> Spread(size_t count, uint64_t total, uint32_t low,
                             uint32_t high, uint64_t seed) {
  if (count == 0) {
    if (total != 0) throw std::invalid_argument("catalog shape: nothing to spread over");
    return {};
  }
  // Besides rejecting impossible totals, this is what lets the settling loop below end: while the
  // sum is off, some entry still has room to move the right way.
  if (total < low * count || total > high * count)
    throw std::invalid_argument(fmt::format(
        "catalog shape: {} cannot be spread over {} tables in [{}, {}]", total,
        count, low, high));
  // With the default shape, 1,917,248 columns over 95,552 free tables give a mean of about 20.07.
  // In [5, 60] that makes k about 2.65, so a middling u of 0.5 yields 14 columns, well below the
  // mean.
  double mean = static_cast<double>(total) / count;
  double span = high - low;
  // The mean of low + span * u^k for uniform u is low + span / (k + 1).
  double k = mean > low ? std::max(0.0, span / (mean - low) - 1) : 0;
  std::vector<uint32_t> values(count);
  uint64_t sum = 0;
  for (size_t i = 0; i < count; ++i) {
    // The top 53 bits fill a double's mantissa exactly, giving u in [0, 1).
    double u = static_cast<double>(Mix(seed, i) >> 11) / static_cast<double>(1ull << 53);
    values[i] = low + static_cast<uint32_t>(span * std::pow(u, k) + 0.5);
    sum += values[i];
  }
  // Settle the difference one step at a time on pseudo-random entries.
  for (uint64_t step = 0; sum != total; ++step) {
    // The changed seed separates these picks from the draws above. A pick already at its bound
    // changes nothing and the next step tries another; moving by one means the sum cannot
    // overshoot.
    uint32_t& v = values[Mix(seed ^ 0xA5A5, step) % count];
    if (sum < total && v < high) ++v, ++sum;
    else if (sum > total && v > low) --v, --sum;
  }
  return values;
}

std::vector<TableSpec> PlanTables(const CatalogShape& shape) {
  std::vector<TableSpec> specs;
  specs.reserve(shape.tables);
  // Ids count up from the seed in the order the plans are pushed. Reordering or inserting pushes
  // therefore changes the random choices of all tables after them.
  uint64_t id = shape.seed;
  // The check that follows also keeps the unsigned subtractions for free and ordinaryCount from
  // wrapping below zero.
  size_t orders = shape.shopDatabases * shape.ordersPerShop;
  if (orders + shape.auditTables + shape.tmpTables > shape.tables)
    throw std::invalid_argument("catalog shape: the groups exceed the table count");

  for (size_t d = 0; d < shape.shopDatabases; ++d)
    for (size_t t = 0; t < shape.ordersPerShop; ++t)
      specs.push_back({Kind::Orders, fmt::format("shop_{:02d}", d + 1),
                       fmt::format("orders_{}", t),
                       static_cast<uint32_t>(kOrderColumns.size()), 2, 0, ++id});
  for (size_t t = 0; t < shape.auditTables; ++t) {
    // For t = 170 the month is 50, so the table is audit_02.audit_log_201903 with 12 + 50 / 24 =
    // 14 columns.
    uint32_t month = static_cast<uint32_t>(t % 120);
    uint32_t year = 2015 + month / 12;
    specs.push_back({Kind::Audit, fmt::format("audit_{:02d}", t / 120 + 1),
                     fmt::format("audit_log_{}{:02d}", year, month % 12 + 1),
                     kAuditBaseColumns + std::min<uint32_t>(month / 24, 4), 1, month,
                     ++id});
  }

  // Ordinary and scratch tables share the rest; ordinary ones go into the
  // app databases, 250 to a database, and a few into each shop database.
  size_t free = shape.tables - specs.size();
  size_t ordinaryCount = free - shape.tmpTables;
  for (size_t t = 0; t < ordinaryCount; ++t) {
    // Every fiftieth table goes to a shop database, if there are any: t = 250 lands in shop_06,
    // while t = 251 becomes app_002.message_251.
    std::string database =
        shape.shopDatabases > 0 && t % 50 == 0
            ? fmt::format("shop_{:02d}", t / 50 % shape.shopDatabases + 1)
            : fmt::format("app_{:03d}", t / 250 + 1);
    specs.push_back({Kind::Ordinary, std::move(database),
                     fmt::format("{}_{}", kEntities[t % kEntities.size()], t), 0, 0, 0,
                     ++id});
  }
  for (size_t t = 0; t < shape.tmpTables; ++t)
    specs.push_back({Kind::Scratch, fmt::format("app_{:03d}", t % 100 + 1),
                     fmt::format("tmp_import_{}", t), 0, 0, 0, ++id});

  // Free tables still count as 0 here, so these sums cover just the orders and audit tables. What
  // remains of the totals is spread over the free ones.
  uint64_t fixedColumns = 0, fixedKeys = 0;
  for (const TableSpec& spec : specs) {
    fixedColumns += spec.columns;
    fixedKeys += spec.keys;
  }
  if (fixedColumns > shape.columns || fixedKeys > shape.keyColumns)
    throw std::invalid_argument("catalog shape: the groups exceed the column totals");
  std::vector<uint32_t> columns =
      Spread(free, shape.columns - fixedColumns, 5, 60, shape.seed ^ 1);
  // One to five key columns; every table has at least five columns.
  std::vector<uint32_t> keys = Spread(free, shape.keyColumns - fixedKeys, 1, 5, shape.seed ^ 2);
  for (size_t i = 0; i < free; ++i) {
    // The free tables are the last entries pushed, so this indexing holds only before the sort
    // below.
    TableSpec& spec = specs[specs.size() - free + i];
    spec.columns = columns[i];
    spec.keys = keys[i];
  }

  // Database and name together are unique, so the order is fully determined even though std::sort
  // is not stable. Names compare as text: orders_10 comes before orders_2.
  std::sort(specs.begin(), specs.end(), [](const TableSpec& a, const TableSpec& b) {
    return std::tie(a.database, a.name) < std::tie(b.database, b.name);
  });
  return specs;
}

// The constraint of a free table's key column `k` (0-based): a primary key
// on one or two columns (MySQL's PRIMARY, or SQL Server's generated name),
// then unique and foreign keys.
std::string Constraint(const TableSpec& table, uint32_t k) {
  // Even ids get a two-column primary key. The PK__ form needs an id ending in 3, which is odd, so
  // it always names a single column.
  bool compositePrimary = table.id % 2 == 0;
  if (k == 0 || (k == 1 && compositePrimary))
    return table.id % 10 == 3 ? fmt::format("PK__{}__{:08X}", table.name.substr(0, 12),
                                            static_cast<uint32_t>(Mix(table.id)))
                              : std::string("PRIMARY");
  // With id 7, key columns 0 to 3 get PRIMARY, fk_..._1, uk_..._2 and fk_..._3; the number keeps
  // the names within a table distinct.
  return k % 2 == 0 ? fmt::format("uk_{}_{}", table.name, k)
                    : fmt::format("fk_{}_{}", table.name, k);
}

}  // namespace

void GenerateCatalog(const CatalogShape& shape, std::deque<Table>& tables,
                     std::deque<Column>& columns,
                     std::deque<KeyColumnUsage>& keyColumns) {
  std::vector<TableSpec> specs = PlanTables(shape);
  // The lists may already hold records. Plan t belongs to the table at firstTable + t, which
  // relies on tables being appended in plan order.
  size_t firstTable = tables.size();

  constexpr int64_t kFirstCreated = 1420070400;  // 2015-01-01
  uint32_t widest = 0;
  for (const TableSpec& spec : specs) {
    Table& table = tables.emplace_back();
    table.TABLE_CATALOG = spec.database;
    table.TABLE_SCHEMA = spec.database;
    table.TABLE_NAME = spec.name;
    table.TABLE_TYPE = "BASE TABLE";
    table.ENGINE = "InnoDB";
    table.ROW_FORMAT = "Dynamic";
    // One draw feeds all the figures of the table, so they are reproducible but not independent of
    // each other.
    uint64_t r = Mix(spec.id, 7);
    table.TABLE_ROWS = r % 5'000'000;
    table.AVG_ROW_LENGTH = 64 + r % 400;
    table.DATA_LENGTH = (r % 2'000'000) * 16384;
    table.INDEX_LENGTH = table.DATA_LENGTH / 4;
    table.AUTO_INCREMENT = table.TABLE_ROWS + 1;
    // One table in fifty has no creation time.
    if (r % 50 != 0)
      table.CREATE_TIME = Time::Local(kFirstCreated + static_cast<int64_t>(r % 283'996'800));
    table.TABLE_COMMENT = Comment(spec.name, spec.id);
    widest = std::max(widest, spec.columns);
  }

  // Columns by ordinal position only: every table's first column, then
  // every table's second, and so on.
  for (uint32_t position = 1; position <= widest; ++position) {
    for (size_t t = 0; t < specs.size(); ++t) {
      const TableSpec& spec = specs[t];
      // Narrower tables drop out of the later passes, which also keeps positions within the fixed
      // column arrays.
      if (spec.columns < position) continue;
      const Table& table = tables[firstTable + t];
      ColumnSpec type = ColumnType(spec, position);
      Column& column = columns.emplace_back();
      // Assigns only the ModelBase part of the table, leaving the column's own fields to be set
      // below.
      static_cast<ModelBase&>(column) = table;
      column.COLUMN_NAME = ColumnName(spec, position);
      column.ORDINAL_POSITION = position;
      // The offset of 1000 keeps this draw apart from the one that chose the type at the same
      // position. The divisors 3, 5 and 4 share no factor, so the choices made from r hardly
      // influence each other.
      uint64_t r = Mix(spec.id, 1000 + position);
      column.IS_NULLABLE = position == 1 || r % 3 == 0 ? "NO" : "YES";
      if (position > 1 && r % 5 == 0) column.COLUMN_DEFAULT = "0";
      column.DATA_TYPE = type.dataType;
      column.COLUMN_TYPE = type.columnType;
      if (type.dataType == "decimal") {
        column.NUMERIC_PRECISION = 18;
        column.NUMERIC_SCALE = 2;
      }
      column.COLUMN_KEY = position == 1 ? "PRI" : "";
      if (r % 4 == 0) column.COLUMN_COMMENT = Comment(column.COLUMN_NAME, r);
    }
  }

  // Key columns table by table, as the server lists them.
  for (size_t t = 0; t < specs.size(); ++t) {
    const TableSpec& spec = specs[t];
    const Table& table = tables[firstTable + t];
    // Key columns are the table's leading columns, so there cannot be more of them than columns.
    uint32_t count = std::min(spec.keys, spec.columns);
    for (uint32_t k = 0; k < count; ++k) {
      KeyColumnUsage& key = keyColumns.emplace_back();
      static_cast<ModelBase&>(key) = table;
      switch (spec.kind) {
        case Kind::Orders:
          key.CONSTRAINT_NAME = k == 0 ? "PRIMARY" : "uk_order_no";
          break;
        case Kind::Audit:
          key.CONSTRAINT_NAME = "PRIMARY";
          break;
        case Kind::Ordinary:
        case Kind::Scratch:
          key.CONSTRAINT_NAME = Constraint(spec, k);
          break;
      }
      // As a MySQL reader marks them.
      key.IS_PRIMARY_KEY = key.CONSTRAINT_NAME == "PRIMARY";
      // Going through ColumnName with the 1-based position guarantees that the key names a column
      // generated above.
      key.COLUMN_NAME = ColumnName(spec, k + 1);
      key.ORDINAL_POSITION = 1;
    }
  }
}

Catalog GenerateCatalog(const CatalogShape& shape) {
  Catalog catalog;
  GenerateCatalog(shape, catalog.tables, catalog.columns, catalog.keyColumns);
  return catalog;
}

// Appends to whatever rules the config already has. The audit database pattern takes exactly two
// digits, so rule 3 covers at most 99 such databases, or 11,880 audit tables.
void AddRules(Config& config) {
  struct Spec {
    const char* seq;
    const char* database;
    const char* table;
  };
  for (const Spec& spec : {Spec{"1", ".*", "^(?!tmp_)"},
                           Spec{"2", "^shop_\\d+$", "^orders_\\d+$"},
                           Spec{"3", "^audit_\\d{2}$", "^audit_log_\\d{6}$"}}) {
    TableRule& rule = config.TableRules.emplace_back();
    rule.Seq = spec.seq;
    rule.DatabasePattern = spec.database;
    rule.SchemaPattern = ".*";
    rule.TablePattern = spec.table;
    rule.FromShardingSrc = true;
  }
}

}  // namespace cddl::bench
