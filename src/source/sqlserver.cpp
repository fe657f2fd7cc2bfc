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

// --- type mapping ---------------------------------------------------------

enum class Rule { Plain, Float, Decimal };

struct TypeMapping {
  std::string_view name;  // DATA_TYPE, compared as it is
  Rule rule;
  std::string_view corvane;
  std::string_view flink;
};

// tinyint holds 0 to 255: a signed TINYINT would turn values above 127
// negative, so it widens to SMALLINT.
constexpr std::array kTypeMappings{
    TypeMapping{"bit", Rule::Plain, "BOOLEAN", "BOOLEAN"},
    TypeMapping{"tinyint", Rule::Plain, "SMALLINT", "SMALLINT"},
    TypeMapping{"smallint", Rule::Plain, "SMALLINT", "SMALLINT"},
    TypeMapping{"int", Rule::Plain, "INT", "INT"},
    TypeMapping{"bigint", Rule::Plain, "BIGINT", "BIGINT"},
    TypeMapping{"real", Rule::Float, "", ""},
    TypeMapping{"float", Rule::Float, "", ""},
    TypeMapping{"decimal", Rule::Decimal, "", ""},
    TypeMapping{"numeric", Rule::Decimal, "", ""},
    TypeMapping{"money", Rule::Decimal, "", ""},
    TypeMapping{"smallmoney", Rule::Decimal, "", ""},
    TypeMapping{"date", Rule::Plain, "DATE", "DATE"},
    TypeMapping{"time", Rule::Plain, "DATETIME", "TIMESTAMP"},
    TypeMapping{"datetime", Rule::Plain, "DATETIME", "TIMESTAMP"},
    TypeMapping{"datetime2", Rule::Plain, "DATETIME", "TIMESTAMP"},
    TypeMapping{"smalldatetime", Rule::Plain, "DATETIME", "TIMESTAMP"},
    TypeMapping{"datetimeoffset", Rule::Plain, "DATETIME", "TIMESTAMP_LTZ(3)"},
};

constexpr std::string_view kFallbackType = "STRING";

const TypeMapping* FindMapping(std::string_view dataType) {
  auto found = std::find_if(kTypeMappings.begin(), kTypeMappings.end(),
                            [&](const TypeMapping& m) { return m.name == dataType; });
  return found == kTypeMappings.end() ? nullptr : &*found;
}

std::string ConvertType(const Column& column, bool decimalV3, bool flink) {
  const TypeMapping* mapping = FindMapping(column.DATA_TYPE);
  if (mapping == nullptr) return std::string(kFallbackType);
  switch (mapping->rule) {
    case Rule::Plain:
      return std::string(flink ? mapping->flink : mapping->corvane);
    case Rule::Float:
      return column.NUMERIC_PRECISION <= 24 ? "FLOAT" : "DOUBLE";
    case Rule::Decimal:
      // Both lines spell the precision and scale Corvane takes: a bare
      // NUMERIC in Flink is DECIMAL(10, 0), which would cut fractions.
      return ClampDecimal(column.NUMERIC_PRECISION, column.NUMERIC_SCALE, decimalV3).Type();
  }
  return std::string(kFallbackType);
}

// --- defaults -------------------------------------------------------------

// The text without every pair of parentheses that encloses all of it:
// ((0)) is 0, (getdate()) is getdate(), but (1)+(2) stays. Parentheses
// inside quoted text do not count.
std::string_view StripOuterParentheses(std::string_view text) {
  while (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    int depth = 0;
    bool quoted = false;
    size_t closing = std::string_view::npos;
    for (size_t i = 0; i < text.size() && closing == std::string_view::npos; ++i) {
      char c = text[i];
      if (c == '\'') quoted = !quoted;
      else if (!quoted && c == '(') ++depth;
      else if (!quoted && c == ')' && --depth == 0) closing = i;
    }
    if (closing != text.size() - 1) break;
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

// The text of a lone string literal, 'abc' or N'abc', with '' read as ';
// nullopt for anything else (an expression, two literals joined).
std::optional<std::string> StringLiteral(std::string_view text) {
  if (text.starts_with("N'")) text.remove_prefix(1);
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return std::nullopt;
  std::string out;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '\'') {
      if (i + 2 >= text.size() || text[i + 1] != '\'') return std::nullopt;
      ++i;
    }
    out += text[i];
  }
  return out;
}

enum class Temporal { Date, DateTime, Time, SmallDateTime, DateTimeOffset };

struct TemporalPattern {
  std::string_view dataType;
  Temporal kind;
};
constexpr std::array kTemporalPatterns{
    TemporalPattern{"date", Temporal::Date},
    TemporalPattern{"datetime", Temporal::DateTime},
    TemporalPattern{"datetime2", Temporal::DateTime},
    TemporalPattern{"time", Temporal::Time},
    TemporalPattern{"smalldatetime", Temporal::SmallDateTime},
    TemporalPattern{"datetimeoffset", Temporal::DateTimeOffset},
};

// A strict left-to-right reader of date and time texts.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool Done() const { return at_ == text_.size(); }
  bool Take(char c) {
    if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
    return false;
  }
  // min to max digits; false when fewer.
  bool Number(int minDigits, int maxDigits, int64_t& out) {
    int count = 0;
    out = 0;
    while (count < maxDigits && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      out = out * 10 + (text_[at_++] - '0');
      ++count;
    }
    return count >= minDigits;
  }
  // An optional fraction of a second: a period or comma and digits.
  bool Fraction() {
    if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == ',')) {
      ++at_;
      // Skipped, not read as a number: up to 100 digits would overflow one.
      size_t start = at_;
      while (at_ - start < 100 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
        ++at_;
      return at_ > start;
    }
    return true;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

bool ReadDate(Reader& in, CivilTime& t) {
  int64_t month, day;
  if (!in.Number(4, 4, t.year) || !in.Take('-') || !in.Number(2, 2, month) || !in.Take('-') ||
      !in.Number(2, 2, day))
    return false;
  if (month < 1 || month > 12 || day < 1) return false;
  // The day must exist in its month: 30 February does not.
  CivilTime check = CivilFromSeconds(DaysFromCivil(t.year, static_cast<int>(month), static_cast<int>(day)) * 86400);
  if (check.month != month) return false;
  t.month = static_cast<int>(month);
  t.day = static_cast<int>(day);
  return true;
}

bool ReadClock(Reader& in, CivilTime& t, bool seconds) {
  int64_t hour, minute, second = 0;
  if (!in.Number(1, 2, hour) || !in.Take(':') || !in.Number(2, 2, minute)) return false;
  if (seconds && (!in.Take(':') || !in.Number(2, 2, second) || !in.Fraction())) return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  t.hour = static_cast<int>(hour);
  t.minute = static_cast<int>(minute);
  t.second = static_cast<int>(second);
  return true;
}

// "Z", "+hh:mm" or "-hh:mm" after an optional blank; none is UTC, as the
// server reads a datetimeoffset literal without an offset.
bool ReadOffset(Reader& in, int64_t& seconds) {
  seconds = 0;
  in.Take(' ');
  if (in.Done() || in.Take('Z')) return true;
  int sign = in.Take('+') ? 1 : in.Take('-') ? -1 : 0;
  int64_t hours, minutes;
  if (sign == 0 || !in.Number(2, 2, hours) || !in.Take(':') || !in.Number(2, 2, minutes) ||
      hours > 14 || minutes > 59)
    return false;
  seconds = sign * (hours * 3600 + minutes * 60);
  return true;
}

// The default as the value Corvane takes, or nullopt when it does not read.
std::optional<std::string> ReadTemporalDefault(std::string_view text, Temporal kind) {
  Reader in(text);
  CivilTime t;
  bool ok = false;
  switch (kind) {
    case Temporal::Date:
      ok = ReadDate(in, t) && in.Done();
      return ok ? std::optional(FormatDate(t)) : std::nullopt;
    case Temporal::DateTime:
    case Temporal::SmallDateTime:
      ok = ReadDate(in, t) && in.Take(' ') && ReadClock(in, t, kind == Temporal::DateTime) &&
           in.Done();
      return ok ? std::optional(FormatDateTime(t)) : std::nullopt;
    case Temporal::Time:
      t.year = 1970;
      ok = ReadClock(in, t, true) && in.Done();
      return ok ? std::optional(FormatDateTime(t)) : std::nullopt;
    case Temporal::DateTimeOffset: {
      int64_t offset = 0;
      ok = ReadDate(in, t) && (in.Take('T') || in.Take(' ')) && ReadClock(in, t, true) &&
           ReadOffset(in, offset) && in.Done();
      if (!ok) return std::nullopt;
      // Corvane's DATETIME has no zone: the instant is written in UTC.
      int64_t utc = DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 +
                    t.minute * 60 + t.second - offset;
      return FormatDateTime(CivilFromSeconds(utc));
    }
  }
  return std::nullopt;
}

std::string DoubleQuotedDefault(std::string_view value) {
  return fmt::format("DEFAULT \"{}\"", EscapeDoubleQuoted(value));
}

}  // namespace

SQLServerDefault ConvertSQLServerDefault(const Column& column) {
  if (!column.COLUMN_DEFAULT) return {};
  if (column.COLUMN_DEFAULT->empty()) return {DoubleQuotedDefault(""), false};
  std::string value(StripOuterParentheses(*column.COLUMN_DEFAULT));
  if (std::optional<std::string> text = StringLiteral(value)) value = std::move(*text);
  if (value == "NULL") return {"", true};
  auto pattern = std::find_if(kTemporalPatterns.begin(), kTemporalPatterns.end(),
                              [&](const TemporalPattern& p) { return p.dataType == column.DATA_TYPE; });
  if (pattern == kTemporalPatterns.end()) return {DoubleQuotedDefault(value), false};
  // An unreadable date (getdate() and other expressions) leaves no default
  // and lets the column take NULL instead.
  std::optional<std::string> read = ReadTemporalDefault(value, pattern->kind);
  if (!read) return {"", true};
  return {DoubleQuotedDefault(*read), false};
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

DBSource::CatalogRecords SQLServerSource::readCatalog(const Time&) {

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

MappedColumn SQLServerSource::Map(const Table&, const Column& column) const {
  MappedColumn mapped = MappedOf(column);
  mapped.type = ConvertType(column, config.UseDecimalV3, false);
  mapped.flinkType = ConvertType(column, config.UseDecimalV3, true);
  SQLServerDefault defaultClause = ConvertSQLServerDefault(column);
  mapped.defaultClause = std::move(defaultClause.clause);
  if (defaultClause.forceNullable) mapped.nullable = true;
  return mapped;
}

}  // namespace cddl
