#include "source/mysql.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string_view>

#include "common/error.h"
#include "common/quote.h"
#include "common/text.h"
#include "db/mysql.h"
#include "db/scan.h"
#include "source/catalog_read.h"

namespace cddl {
namespace {

// --- MariaDB defaults ----------------------------------------------------------

// The content of a single-quoted SQL literal that spans all of `text`, or
// nullopt when `text` is something else (such as 'a' = 'b').
std::optional<std::string> UnquoteLiteral(std::string_view text) {
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'')
    return std::nullopt;
  std::string_view inner = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (c == '\'') {
      if (i + 1 < inner.size() && inner[i + 1] == '\'') {
        out += '\'';
        ++i;
        continue;
      }
      return std::nullopt;  // the literal ends before the text does
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i + 1 == inner.size()) return std::nullopt;
    switch (char next = inner[++i]) {
      case '0': out += '\0'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'b': out += '\b'; break;
      case 'Z': out += '\x1a'; break;
      default: out += next;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> NormalizeMariaDBDefault(std::optional<std::string> value) {
  if (!value) return value;
  // A quoted 'NULL' is a string default; only the bare word means none.
  if (*value == "NULL") return std::nullopt;
  if (auto literal = UnquoteLiteral(*value)) return literal;
  constexpr std::string_view kNow = "current_timestamp(";
  if (value->starts_with(kNow) && value->ends_with(')')) {
    std::string_view precision =
        std::string_view(*value).substr(kNow.size(), value->size() - kNow.size() - 1);
    if (precision.empty()) return "CURRENT_TIMESTAMP";
    if (precision.find_first_not_of("0123456789") == std::string_view::npos)
      return fmt::format("CURRENT_TIMESTAMP({})", precision);
  }
  return value;
}

MySQLSource::MySQLSource(const Config& config) : DBSource(config) {}

MySQLSource::MySQLSource(const Config& config, std::unique_ptr<db::Connection> connection,
                         bool mariaDB)
    : MySQLSource(config) {
  db = std::move(connection);
  mariaDB_ = mariaDB;
}

std::unique_ptr<db::Connection> MySQLSource::openConnection(const std::string& database) {
  auto connection = db::MySQLConnection::Open(
      connectParams(database.empty() ? "information_schema" : database));
  mariaDB_ = connection->IsMariaDB();
  return connection;
}

namespace {

// Reads every row of `select` into `out`; a failure becomes `step` wrapped
// around the cause.
template <class R>
void ReadCatalog(db::Connection& connection, const db::Select& select,
                 std::string_view step, std::deque<R>& out) {
  try {
    Scan(connection, select, out);
  } catch (const std::exception& cause) {
    throw Error::Wrap(step, cause);
  }
}

// Within MySQL a database is the catalog and the schema at once.
template <class R>
void CopySchemaToCatalog(std::deque<R>& records) {
  for (R& record : records) record.TABLE_CATALOG = record.TABLE_SCHEMA;
}

db::Select CatalogSelect(std::string_view relation, std::string_view condition,
                         std::vector<db::Param> args, std::string_view order) {
  db::Select select;
  select.relation = relation;
  select.condition = condition;
  select.args = std::move(args);
  select.order = order;
  return select;
}

}  // namespace

CatalogRecords MySQLSource::readCatalog(const Time&) {
  // Only the databases a rule can select are read: on a server of
  // thousands, the few a run picks cost what they hold, not what all do.
  std::vector<std::string> listed = Databases();
  std::vector<std::string> selectable = databasesSelectable(listed);
  if (selectable.empty()) {
    noteDatabases(std::move(listed), {});
    return {};
  }
  // When every database is read the statements need no list to say so.
  std::optional<db::Param> only;
  if (selectable.size() < listed.size()) only = selectable;
  noteDatabases(std::move(listed), std::move(selectable));
  auto onlySelectable = [&](std::string condition, std::vector<db::Param> args) {
    if (!only) return std::pair{std::move(condition), std::move(args)};
    condition = condition.empty() ? "TABLE_SCHEMA in ?" : condition + " and TABLE_SCHEMA in ?";
    args.push_back(*only);
    return std::pair{std::move(condition), std::move(args)};
  };

  // The open connection takes the first statement; the read opens two
  // more, so that the three statements run at once.
  std::unique_ptr<db::Connection> home = std::move(db);
  if (!home) throw Error("the source database is not connected");
  // Read once, here: opening connections during the read sets it again
  // (to the same answer) on other threads.
  const bool mariaDB = mariaDB_;

  CatalogRead read([this](const std::string& database) { return connect(database); });
  read.Lend("", std::move(home));
  read.Add("", "tables", [this, &onlySelectable](db::Connection& connection) {
    constexpr std::string_view kStep = "Failed to get rows from information_schema.tables.";
    // MariaDB names a table WITH SYSTEM VERSIONING by that, not BASE TABLE.
    auto [condition, args] = onlySelectable(
        "TABLE_TYPE in ?", {std::vector<std::string>{"BASE TABLE", "SYSTEM VERSIONED"}});
    ReadCatalog(connection,
                CatalogSelect(Table::TableName(), condition, std::move(args),
                              "TABLE_SCHEMA asc, TABLE_NAME asc"),
                kStep, tables_);
    if (tables_.empty()) throw Error(std::string(kStep));
    CopySchemaToCatalog(tables_);
  });
  read.Add("", "columns", [this, mariaDB, &onlySelectable](db::Connection& connection) {
    constexpr std::string_view kStep = "Failed to get rows from information_schema.columns.";
    auto [condition, args] = onlySelectable("", {});
    ReadCatalog(connection,
                CatalogSelect(Column::TableName(), condition, std::move(args),
                              "ORDINAL_POSITION asc"),
                kStep, columns_);
    if (columns_.empty()) throw Error(std::string(kStep));
    CopySchemaToCatalog(columns_);
    if (mariaDB)
      for (Column& column : columns_)
        column.COLUMN_DEFAULT = NormalizeMariaDBDefault(std::move(column.COLUMN_DEFAULT));
  });
  read.Add("", "key columns", [this, &onlySelectable](db::Connection& connection) {
    // A foreign key names the table it references; it is no key of its own
    // table, whose rows it does not make unique. Ordered, so that a
    // composite key keeps its declared column order whatever the plan.
    auto [condition, args] = onlySelectable("REFERENCED_TABLE_NAME IS NULL", {});
    ReadCatalog(connection,
                CatalogSelect(KeyColumnUsage::TableName(), condition, std::move(args),
                              kKeyColumnOrder),
                "Failed to get rows from information_schema.key_column_usage.", keyColumns_);
    CopySchemaToCatalog(keyColumns_);
  });
  try {
    read.Run();
  } catch (...) {
    db = read.Keep("");
    throw;
  }
  db = read.Keep("");
  return ownRecords();
}

std::vector<std::string> MySQLSource::Databases() {
  std::vector<std::string> names;
  size_t index = 0;
  bool located = false;
  connection().Query("SHOW DATABASES", {}, [&](const db::Rows& rows) {
    if (!located) {
      index = rows.Index("Database");
      located = true;
    }
    names.emplace_back(rows.Get(index).value_or(""));
  });
  return names;
}

std::vector<std::string> MySQLSource::Schemas(const std::string&) { return {}; }

std::vector<std::string> MySQLSource::Tables(const std::string& database,
                                             const std::string&) {
  std::vector<std::string> names;
  size_t index = 0;
  bool located = false;
  db::Select select = CatalogSelect(Table::TableName(), "TABLE_SCHEMA=?", {database}, "");
  select.selection = "TABLE_NAME";
  connection().Query(select, [&](const db::Rows& rows) {
    if (!located) {
      index = rows.Index("TABLE_NAME");
      located = true;
    }
    names.emplace_back(rows.Get(index).value_or(""));
  });
  return names;
}

std::vector<SampleRow> MySQLSource::Sample(const std::string& database,
                                           const std::string&,
                                           const std::string& table, int64_t count) {
  std::vector<SampleRow> samples;
  std::string sql = fmt::format("SELECT * FROM {}.{} LIMIT {}",
                                QuoteName(database),
                                QuoteName(table), count);
  connection().Query(sql, {}, [&](const db::Rows& rows) {
    SampleRow& row = samples.emplace_back();
    for (size_t i = 0; i < rows.Columns().size(); ++i) {
      auto value = rows.Get(i);
      row[rows.Columns()[i]] = value ? std::optional<std::string>(*value) : std::nullopt;
    }
  });
  return samples;
}

void MySQLSource::markPrimaryKeys(std::deque<KeyColumnUsage>& keys) const {
  for (KeyColumnUsage& key : keys) key.IS_PRIMARY_KEY = key.CONSTRAINT_NAME == "PRIMARY";
}

}  // namespace cddl
