/*
 * Reads a Hive warehouse by listing databases and tables, then running one describe statement for
 * each table that a rule matches, on several sessions at once. The text rows of a description pass
 * in order through HiveDescription, which remembers the section it is in and turns them into
 * table, column and bucket key records. InitDB comes first, since it works out the Kerberos
 * principal that openConnection hands to each session. The server found through ZooKeeper and the
 * metastore URI are kept once known, so later sessions and callers reuse them. Snapshot facts let
 * a restored source answer metastore questions from stored values.
 */
#include "source/hive.h"

#include <fmt/format.h>
#include <glog/logging.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <iterator>
#include <unordered_set>

#include "common/error.h"
#include "common/patterns.h"
#include "common/quote.h"
#include "common/text.h"
#include "db/hive/connection.h"

namespace cddl {
namespace {

// Hive's usual namespace for servers that register with ZooKeeper. It is not taken from the
// configuration, so servers registered under another one are not found.
constexpr std::string_view kZooKeeperNamespace = "hiveserver2";

// Hive's reserved words: as names they must be quoted.
constexpr std::string_view kReservedWords[]{
    "ALL", "ALTER", "AND", "ARRAY", "AS", "AUTHORIZATION", "BETWEEN", "BIGINT", "BINARY",
    "BOOLEAN", "BOTH", "BY", "CACHE", "CASE", "CAST", "CHAR", "COLUMN", "COMMIT", "CONF",
    "CONSTRAINT", "CREATE", "CROSS", "CUBE", "CURRENT", "CURRENT_DATE", "CURRENT_TIMESTAMP",
    "CURSOR", "DATABASE", "DATE", "DAYOFWEEK", "DECIMAL", "DELETE", "DESCRIBE", "DISTINCT",
    "DOUBLE", "DROP", "ELSE", "END", "EXCHANGE", "EXISTS", "EXTENDED", "EXTERNAL", "EXTRACT",
    "FALSE", "FETCH", "FLOAT", "FLOOR", "FOLLOWING", "FOR", "FOREIGN", "FROM", "FULL",
    "FUNCTION", "GRANT", "GROUP", "GROUPING", "HAVING", "IF", "IMPORT", "IN", "INNER",
    "INSERT", "INT", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "JOIN", "LATERAL",
    "LEFT", "LESS", "LIKE", "LOCAL", "MACRO", "MAP", "MORE", "NONE", "NOT", "NULL", "NUMERIC",
    "OF", "ON", "ONLY", "OR", "ORDER", "OUT", "OUTER", "OVER", "PARTIALSCAN", "PARTITION",
    "PERCENT", "PRECEDING", "PRECISION", "PRESERVE", "PRIMARY", "PROCEDURE", "RANGE", "READS",
    "REDUCE", "REFERENCES", "REGEXP", "REVOKE", "RIGHT", "RLIKE", "ROLLBACK", "ROLLUP", "ROW",
    "ROWS", "SELECT", "SET", "SMALLINT", "START", "SYNC", "TABLE", "TABLESAMPLE", "THEN", "TIME",
    "TIMESTAMP", "TO", "TRANSFORM", "TRIGGER", "TRUE", "TRUNCATE", "UNBOUNDED", "UNION",
    "UNIQUEJOIN", "UPDATE", "USER", "USING", "UTC_TMESTAMP", "VALUES", "VARCHAR", "VIEWS",
    "WHEN", "WHERE", "WINDOW", "WITH"};

// Hive keywords ignore case and the list is in capitals, so the name is raised first: "Order"
// matches "ORDER". The cast to unsigned char is needed because toupper is undefined for negative
// values.
bool IsReserved(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::find(std::begin(kReservedWords), std::end(kReservedWords), upper) !=
         std::end(kReservedWords);
}

// Hive reads a name unquoted when it starts with a letter and is no
// reserved word.
bool IsPlainIdentifier(std::string_view name) {
  return IsPlainName(name) && name.front() != '_' && !IsReserved(name);
}

// An unsigned decimal count; anything else, a sign included (Hive writes
// -1 for "no statistics"), reads as 0.
uint64_t ReadCount(std::string_view text) {
  text = TrimBlanks(text);
  // The largest 64-bit value has 20 digits. Longer text reads as 0 even if leading zeros make up
  // the excess.
  if (text.empty() || text.size() > 20) return 0;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before the multiplication, which would wrap silently. With value 1844674407370955161,
    // a digit 5 still passes and gives the maximum 18446744073709551615, while a digit 6 lowers
    // the bound to 1844674407370955160 and the count reads as 0.
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

// The runs of decimal digits in `text`.
std::vector<uint64_t> DigitRuns(std::string_view text) {
  // "decimal(12,4)" gives 12 and 4, and a bare "decimal" gives an empty list. A run too large for
  // ReadCount still takes its place in the list, as 0, so later runs keep their positions.
  std::vector<uint64_t> runs;
  for (size_t i = 0; i < text.size();) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    runs.push_back(ReadCount(text.substr(i, end - i)));
    i = end;
  }
  return runs;
}

// Hive's precision and scale of a decimal without them.
constexpr uint64_t kDefaultDecimalPrecision = 10;

// Used only to check that the first field is a weekday at all; whether it fits the date is not
// compared.
constexpr std::array<std::string_view, 7> kWeekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// The order matters: a name's index plus one is the month number.
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Accepts between min and max digits, both included, and nothing else. On failure out may be
// untouched or hold a partial number, so it may be read only after true. There is no overflow
// check: callers keep max small, at most 4 here.
bool Digits(std::string_view text, size_t min, size_t max, int64_t& out) {
  if (text.size() < min || text.size() > max) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

db::hive::Mode ModeOf(DBSourceAuthType type) {
  switch (type) {
    case DBSourceAuthType::NoSasl: return db::hive::Mode::NoSasl;
    case DBSourceAuthType::Kerberos: return db::hive::Mode::Kerberos;
    case DBSourceAuthType::NoneHttp: return db::hive::Mode::HttpBasic;
    case DBSourceAuthType::KerberosHttp: return db::hive::Mode::HttpKerberos;
    // Types without a case of their own use plain mode. ZooKeeper does not come this way, because
    // openConnection returns before asking for a mode.
    default: return db::hive::Mode::Plain;
  }
}

bool IsKerberos(DBSourceAuthType type) {
  return type == DBSourceAuthType::Kerberos || type == DBSourceAuthType::KerberosHttp;
}

// Runs a statement whose answer counts only whole: a failure while its
// rows are read is the statement's failure too (kind Statement). A cut
// answer is no answer: carrying on would write scripts for part of a
// table.
void QueryWhole(db::Connection& connection, const std::string& sql,
                const std::function<void(const db::Rows&)>& onRow) {
  CountedAs(ErrorKind::Statement, [&] { connection.Query(sql, {}, onRow); });
}

}  // namespace

std::string HiveQuoted(std::string_view name) { return QuoteName(name); }

// Quotes only where Hive needs it: sales stays bare, while order is quoted because its capitals
// are in the reserved list.
std::string HiveName(std::string_view name) {
  return IsPlainIdentifier(name) ? std::string(name) : HiveQuoted(name);
}

// Reads the form Java prints, such as "Tue Mar 05 14:07:09 UTC 2024". Any departure from it gives
// an empty Time instead of an error, so an odd date does not stop the read of the table.
Time ParseHiveCreateTime(std::string_view text) {
  text = TrimBlanks(text);
  std::vector<std::string_view> fields;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The split is at single blanks, so two blanks in a row produce an empty field, raise the count
  // to seven and make the text unreadable.
  if (fields.size() != 6) return {};
  if (std::find(kWeekdays.begin(), kWeekdays.end(), fields[0]) == kWeekdays.end()) return {};
  auto month = std::find(kMonths.begin(), kMonths.end(), fields[1]);
  if (month == kMonths.end()) return {};
  CivilTime civil;
  civil.month = static_cast<int>(month - kMonths.begin()) + 1;
  int64_t day, hour, minute, second;
  if (!Digits(fields[2], 1, 2, day) || day < 1 || day > 31) return {};
  std::string_view clock = fields[3];
  // The first and last colon must differ, which demands at least two. A third colon would fall
  // into the minutes part, where Digits refuses it.
  size_t first = clock.find(':'), last = clock.rfind(':');
  if (first == std::string_view::npos || first == last) return {};
  // The hour may have one digit, minutes and seconds need two. Second 60 is let through because a
  // leap second is written that way.
  if (!Digits(clock.substr(0, first), 1, 2, hour) ||
      !Digits(clock.substr(first + 1, last - first - 1), 2, 2, minute) ||
      !Digits(clock.substr(last + 1), 2, 2, second) || hour > 23 || minute > 59 || second > 60)
    return {};
  std::string_view zone = fields[4];
  if (zone.empty() || !std::all_of(zone.begin(), zone.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c));
      }))
    return {};
  if (!Digits(fields[5], 4, 4, civil.year)) return {};
  // The day must exist in its month: 31 April does not.
  if (CivilFromSeconds(DaysFromCivil(civil.year, civil.month, static_cast<int>(day)) * 86400)
          .month != civil.month)
    return {};
  civil.day = static_cast<int>(day);
  civil.hour = static_cast<int>(hour);
  civil.minute = static_cast<int>(minute);
  civil.second = static_cast<int>(second);
  // Java writes the server's zone by its abbreviation. The local zone's
  // own names are read as the local zone; any other (UTC included) as UTC.
  if (zone != "UTC" && Time::IsLocalZoneName(zone, civil.year)) return Time::FromLocalCivil(civil);
  // For the example of 5 March 2024, 14:07:09 UTC, this is 19787 days * 86400 + 50829 =
  // 1709647629.
  int64_t seconds =
      DaysFromCivil(civil.year, civil.month, civil.day) * 86400 + hour * 3600 + minute * 60 + second;
  return Time{.unix = seconds, .offset = 0};
}

// Undoes backslash escapes in one pass from the left, so an escaped backslash followed by n
// becomes a backslash and an n, not a line break. Unescaping a text twice would corrupt it.
std::string UnescapeHiveField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      char unescaped = 0;
      switch (text[i + 1]) {
        case '"': unescaped = '"'; break;
        case '\\': unescaped = '\\'; break;
        case 'b': unescaped = '\b'; break;
        case 't': unescaped = '\t'; break;
        case 'n': unescaped = '\n'; break;
        case 'f': unescaped = '\f'; break;
        case 'r': unescaped = '\r'; break;
        default: break;
      }
      // Zero marks an escape that is not in the list. Its backslash is then kept as ordinary text
      // and the next character is looked at by itself; a backslash at the very end is kept too.
      if (unescaped != 0) {
        out += unescaped;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Adds one column under the table's names, which must be set before the first row arrives. Names
// and comments are trimmed only when the section's header was padded; the type is trimmed in
// either case.
void HiveDescription::addColumn(std::string_view n, std::string_view t, std::string_view c) {
  Column& column = columns_.emplace_back();
  column.TABLE_CATALOG = table_.TABLE_CATALOG;
  column.TABLE_SCHEMA = table_.TABLE_SCHEMA;
  column.TABLE_NAME = table_.TABLE_NAME;
  // Blanks that pad the columns go before the escapes are undone: an
  // escaped character is part of the text.
  column.COLUMN_NAME = UnescapeHiveField(padded_ ? TrimBlanks(n) : n);
  column.COLUMN_COMMENT = UnescapeHiveField(padded_ ? TrimBlanks(c) : c);
  const std::string unescapedType = UnescapeHiveField(TrimBlanks(t));
  std::string_view type = unescapedType;
  column.COLUMN_TYPE = type;
  // The length or precision is cut from DATA_TYPE only for these families, while COLUMN_TYPE keeps
  // the full text. A type such as array<int> goes into both unchanged.
  if (type.starts_with("char("))
    column.DATA_TYPE = "char";
  else if (type.starts_with("varchar("))
    column.DATA_TYPE = "varchar";
  else if (type.starts_with("decimal(") || type == "decimal") {
    column.DATA_TYPE = "decimal";
    std::vector<uint64_t> runs = DigitRuns(type);
    // "decimal(12,4)" gives 12 and 4, "decimal(12)" gives 12 and 0, and a bare "decimal" gives 10
    // and 0.
    column.NUMERIC_PRECISION = runs.empty() ? kDefaultDecimalPrecision : runs[0];
    column.NUMERIC_SCALE = runs.size() < 2 ? 0 : runs[1];
  } else
    column.DATA_TYPE = type;
  column.IsInPartitionKey = partition_;
}

// Takes the rows of one description in the server's order, since section_, padded_ and partition_
// carry over from row to row. A "# col_name" row opens a column list and the rows below it become
// columns. The next name starting with "# " falls through to the end and replaces the section, so
// that later rows such as CreateTime are not taken for columns.
void HiveDescription::Line(std::string_view n, std::string_view t, std::string_view c) {
  // Old servers pad even the blank separator rows.
  bool blank = TrimBlanks(n).empty();
  // A column line is only a column: a name beginning with "#" (a quoted
  // column may have one) must not start a section.
  if (!blank && section_.starts_with("# col_name") && !n.starts_with("# ")) {
    addColumn(n, t, c);
    return;
  }
  // Parameter rows leave the first cell blank and carry the key in the second and the value in the
  // third.
  if (blank && section_.find("Table Parameters") != std::string::npos) {
    if (t.find("numRows") != std::string_view::npos)
      table_.TABLE_ROWS = ReadCount(c);
    else if (t.find("rawDataSize") != std::string_view::npos)
      table_.DATA_LENGTH = ReadCount(c);
    else if (t.find("totalSize") != std::string_view::npos) {
      uint64_t total = ReadCount(c);
      // Uses the DATA_LENGTH that a rawDataSize row has already set, so that row has to come
      // first. With 700 raw and 1000 total bytes the result is 300; a total of 500 gives 0,
      // because the unsigned subtraction would wrap to a huge number.
      table_.INDEX_LENGTH = total > table_.DATA_LENGTH ? total - table_.DATA_LENGTH : 0;
    } else if (t.find("comment") != std::string_view::npos)
      table_.TABLE_COMMENT = UnescapeHiveField(TrimBlanks(c));
  }
  if (n.find("CreateTime:") != std::string_view::npos) table_.CREATE_TIME = ParseHiveCreateTime(t);
  if (n.find("Bucket Columns:") != std::string_view::npos) {
    // "[id, name]" loses its brackets and gives id at position 0 and name at position 1.
    std::string list;
    for (char ch : t)
      if (ch != '[' && ch != ']') list += ch;
    uint64_t position = 0;
    for (size_t start = 0; start <= list.size(); ++position) {
      size_t end = list.find(',', start);
      if (end == std::string::npos) end = list.size();
      std::string_view piece = TrimBlanks(std::string_view(list).substr(start, end - start));
      // A table without buckets shows "[]", which leaves one empty piece and so no key record.
      if (!piece.empty()) {
        KeyColumnUsage& key = keyColumns_.emplace_back();
        key.TABLE_CATALOG = table_.TABLE_CATALOG;
        key.TABLE_SCHEMA = table_.TABLE_SCHEMA;
        key.TABLE_NAME = table_.TABLE_NAME;
        key.COLUMN_NAME = piece;
        key.CONSTRAINT_NAME = "bucket";
        key.ORDINAL_POSITION = position;
      }
      start = end + 1;
    }
  }
  // Stays set for the rest of the description, so the columns listed below are marked as partition
  // columns. describeTable makes a new HiveDescription for each table, which starts this afresh.
  if (n.find("# Partition Information") != std::string_view::npos) partition_ = true;
  if ((!n.empty() && n.front() == '#') || n.find("Table Parameters") != std::string_view::npos) {
    section_ = n;
    // A header with blanks around it shows that the server pads its cells. Without them, blanks in
    // the names and comments below belong to the text and must stay.
    padded_ = TrimBlanks(n).size() != n.size();
  }
}

HiveSource::HiveSource(const Config& config) : DBSource(config) {}

void HiveSource::InitDB() {
  // The user is split at its slashes: "hive/node1" gives service hive and host node1, and anything
  // after a second slash is dropped. "hive/" has an empty host, for which the configured server
  // host stands in. A user without a slash fails before any session is tried.
  if (IsKerberos(config.DBAuthType)) {
    size_t slash = config.DBUser.find('/');
    if (slash == std::string::npos)
      throw Error(ErrorKind::Connect,
                  fmt::format("the kerberos user \"{}\" names no service principal: write it "
                              "as service/host, for example hive/{}",
                              config.DBUser, config.DBHost));
    std::string service = config.DBUser.substr(0, slash);
    size_t hostEnd = config.DBUser.find('/', slash + 1);
    std::string host = config.DBUser.substr(slash + 1, hostEnd == std::string::npos
                                                           ? std::string::npos
                                                           : hostEnd - slash - 1);
    // Passed on to the GSSAPI exchange as it is: nothing else reads it.
    principal_ = service + "/" + (host.empty() ? config.DBHost : host);
  }
  // Comes after principal_ is set, as sessions opened from here on pass it along. The database is
  // left empty because the statements below name theirs and openConnection ignores the argument.
  switchDB("");
}

const AggregateDialect& HiveSource::aggregateDialect() const {
  // Only the expressions that differ for Hive are given; the other members keep the defaults of
  // AggregateDialect.
  static constexpr AggregateDialect kHive{
      .length = "LENGTH({})", .isTrue = "{}", .asText = "CAST({} AS STRING)"};
  return kHive;
}

std::unique_ptr<db::Connection> HiveSource::openConnection(const std::string&) {
  db::ConnectParams params = connectParams("");
  switch (config.DBAuthType) {
    case DBSourceAuthType::ZooKeeper: {
      params.user.clear();
      params.password.clear();
      // A later session goes straight to the server found before, so that all sessions of a run
      // share one server. CatalogRead opens connections one at a time, so discovered_ needs no
      // lock while tables are described.
      if (discovered_) {
        params.host = discovered_->host;
        params.port = discovered_->port;
        return db::hive::HiveConnection::Open(
            params, db::hive::HiveOptions{.mode = db::hive::Mode::Plain, .principal = {}});
      }
      // Discovery already yields an open session, which is returned as it is instead of being
      // opened a second time.
      auto found = db::hive::HiveConnection::Discover(params, std::string(kZooKeeperNamespace));
      discovered_ = found->Server();
      VLOG(1) << fmt::format("ZooKeeper named the Hive server {}:{}; every session opens there",
                             discovered_->host, discovered_->port);
      return found;
    }
    case DBSourceAuthType::Kerberos:
    case DBSourceAuthType::KerberosHttp:
    case DBSourceAuthType::NoSasl:
      // The client defaults stand for the user name and password.
      params.user.clear();
      params.password.clear();
      break;
    default:
      break;
  }
  return db::hive::HiveConnection::Open(
      params, db::hive::HiveOptions{.mode = ModeOf(config.DBAuthType), .principal = principal_});
}

void HiveSource::queryAll(const std::string& sql,
                          const std::function<void(const db::Rows&)>& onRow) {
  QueryWhole(connection(), sql, onRow);
}

std::vector<std::string> HiveSource::getDatabases() {
  std::vector<std::string> names;
  connection().Query("show databases", {}, [&](const db::Rows& rows) {
    names.emplace_back(rows.Get(0).value_or(""));
  });
  return names;
}

// Costs one statement per database, which is why readCatalog narrows the list first. A database
// counts as catalog and schema at once, so both fields get its name.
std::vector<Table> HiveSource::getTables(const std::vector<std::string>& databases) {
  std::vector<Table> tables;
  for (const std::string& database : databases) {
    connection().Query(fmt::format("show tables from {}", HiveName(database)), {},
                       [&](const db::Rows& rows) {
                         Table& table = tables.emplace_back();
                         table.TABLE_CATALOG = database;
                         table.TABLE_SCHEMA = database;
                         table.TABLE_NAME = rows.Get(0).value_or("");
                       });
  }
  return tables;
}

// Runs on the threads of CatalogRead, so it works only on its arguments and not on members of the
// source; each step brings its own records. The table's schema and name must be filled in, as they
// form the statement and are copied to the column and key records.
void HiveSource::describeTable(db::Connection& connection, Table& table,
                               std::vector<Column>& columns,
                               std::vector<KeyColumnUsage>& keyColumns) {
  HiveDescription description(table, columns, keyColumns);
  QueryWhole(connection,
             fmt::format("describe formatted {}.{}", HiveQuoted(table.TABLE_SCHEMA),
                         HiveQuoted(table.TABLE_NAME)),
             [&](const db::Rows& rows) {
               // The cells are passed as text, with NULL turned into an empty string, so Line need
               // not tell the two apart.
               description.Line(rows.Get(0).value_or(""), rows.Get(1).value_or(""),
                                rows.Get(2).value_or(""));
             });
}

CatalogRecords HiveSource::readCatalog(const Time&) {
  // Only the databases a rule can select are listed: in a warehouse, each
  // of the others would cost a statement for nothing.
  std::vector<std::string> listed = getDatabases();
  std::vector<std::string> selectable = databasesSelectable(listed);
  std::vector<Table> candidates = getTables(selectable);
  VLOG(1) << fmt::format("the tables of databases {} listed: {} tables",
                         fmt::join(selectable, ", "), candidates.size());
  noteDatabases(std::move(listed), std::move(selectable));

  // The tables in the order a rule-by-rule read describes them, each once.
  struct Description {
    Table table;
    std::vector<Column> columns;
    std::vector<KeyColumnUsage> keyColumns;
  };
  // The steps hold references to these elements. It must therefore be complete before the steps
  // are added, and it is declared ahead of read so that it outlives it.
  std::deque<Description> picked;
  std::unordered_set<std::string> seen;
  for (const TableRule& rule : config.TableRules) {
    for (const Table& candidate : candidates) {
      std::string key = fmt::format("`{}`.`{}`", candidate.TABLE_SCHEMA, candidate.TABLE_NAME);
      // A table that several rules match is described once, in the place the first of them gives
      // it. If the first rule matches only t2 and the second t1 and t2, the order is t2, t1.
      if (seen.contains(key)) continue;
      if (!RegMatchString(rule.DatabasePattern, candidate.TABLE_SCHEMA) ||
          !RegMatchString(rule.TablePattern, candidate.TABLE_NAME))
        continue;
      picked.emplace_back().table = candidate;
      seen.insert(std::move(key));
    }
  }

  // Each description is a step of its own on any session: statements of a
  // few dozen rows that each cost the server a compilation and a metastore
  // call, so their number, not their size, sets the time. A failure ends
  // the read with every session closed (the read's connections go with
  // it, the listing session among them).
  CatalogRead read([this](const std::string&) { return connect(""); },
                   static_cast<size_t>(config.HiveSessions));
  // The session that did the listing becomes the first of the pool. From here until Keep, db is
  // null and must not be used.
  read.Lend("", std::move(db));
  for (Description& one : picked)
    read.Add("", fmt::format("{}.{}", one.table.TABLE_SCHEMA, one.table.TABLE_NAME),
             [&one](db::Connection& connection) {
               describeTable(connection, one.table, one.columns, one.keyColumns);
             });
  VLOG(1) << fmt::format("describing {} tables on up to {} sessions", picked.size(),
                         std::min<size_t>(picked.size(), static_cast<size_t>(config.HiveSessions)));
  // Throws if a description failed, and the loop below is then not reached, so no partial set of
  // tables gets into the records.
  read.Run();
  // Takes one session back for later statements. Keep gives null when none is usable, and db is
  // then null as well.
  db = read.Keep("");

  // Joining in the order of picking, not of finishing, makes the records the same however the
  // steps were spread over the sessions.
  for (Description& one : picked) {
    tables_.push_back(std::move(one.table));
    std::move(one.columns.begin(), one.columns.end(), std::back_inserter(columns_));
    std::move(one.keyColumns.begin(), one.keyColumns.end(), std::back_inserter(keyColumns_));
  }
  return ownRecords();
}

// Asks the server anew even if a URI is already held, unlike GetMetaStoreURI, and throws when
// there is no remote metastore.
void HiveSource::Settle(const std::vector<const TableRule*>&) { metaStoreURI_ = readMetaStoreURI(); }

std::string HiveSource::readMetaStoreURI() {
  std::string last;
  queryAll("set hive.metastore.uris",
           [&](const db::Rows& rows) { last = rows.Get(0).value_or(""); });
  // The answer is "hive.metastore.uris=<uris>"; an embedded metastore has
  // none, and no external resource can reach it.
  size_t colon = last.rfind(':');
  std::string port = colon == std::string::npos ? "" : last.substr(colon + 1);
  bool valid = !port.empty() && port.size() <= 5 &&
               std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!valid)
    throw Error(fmt::format(
        "the Hive server reports no remote metastore (set hive.metastore.uris gave \"{}\"); "
        "external tables need one: configure hive.metastore.uris on the server",
        last));
  // The whole answer is returned, including the "hive.metastore.uris=" in front of the addresses.
  return last;
}

std::string HiveSource::GetMetaStoreURI() {
  // Asks once and keeps the answer. If the read throws, nothing is stored and the next call asks
  // again.
  if (!metaStoreURI_) metaStoreURI_ = readMetaStoreURI();
  return *metaStoreURI_;
}

std::map<std::string, std::string> HiveSource::snapshotFacts() {
  std::map<std::string, std::string> facts{{"metastore_host", MetaStoreHost()}};
  // The URI is included only if it is already known, so taking a snapshot sends no statement and
  // cannot fail for lack of a remote metastore.
  if (metaStoreURI_) facts.emplace("metastore_uris", *metaStoreURI_);
  return facts;
}

// Counterpart of snapshotFacts, with the same keys. Once restored, GetMetaStoreURI and
// MetaStoreHost answer without a session; a missing key leaves the member as it was.
void HiveSource::restoreFacts(const std::map<std::string, std::string>& facts) {
  if (auto found = facts.find("metastore_uris"); found != facts.end())
    metaStoreURI_ = found->second;
  if (auto found = facts.find("metastore_host"); found != facts.end())
    metaStoreHost_ = found->second;
}

// A restored host comes first, then the server ZooKeeper led to, since the configured host is then
// not the Hive server itself, and last the configured host.
std::string HiveSource::MetaStoreHost() const {
  if (metaStoreHost_) return *metaStoreHost_;
  // With db null the cast gives null too, and the configured host is the answer.
  const auto* hive = dynamic_cast<const db::hive::HiveConnection*>(db.get());
  if (config.DBAuthType == DBSourceAuthType::ZooKeeper && hive != nullptr) {
    const std::string& peer = hive->Peer();
    // Cuts at the last colon, so "node1:10000" gives node1 and a host that contains colons stays
    // whole.
    return peer.substr(0, peer.rfind(':'));
  }
  return config.DBHost;
}

std::vector<std::string> HiveSource::Databases() { return getDatabases(); }

std::vector<std::string> HiveSource::Schemas(const std::string&) { return {}; }

// Costs one "show tables" statement. A failure reaches the caller as an exception, not as an empty
// list.
std::vector<std::string> HiveSource::Tables(const std::string& database, const std::string&) {
  std::vector<std::string> names;
  for (Table& table : getTables({database})) names.push_back(std::move(table.TABLE_NAME));
  return names;
}

std::vector<SampleRow> HiveSource::Sample(const std::string& database, const std::string&,
                                          const std::string& table, int64_t count) {
  std::vector<SampleRow> out;
  // Goes through queryAll, so a failure part way through the rows throws and no shortened sample
  // is returned.
  queryAll(fmt::format("SELECT * FROM {}.{} limit {}", HiveQuoted(database), HiveQuoted(table),
                       count),
           [&](const db::Rows& rows) {
             SampleRow& row = out.emplace_back();
             for (size_t i = 0; i < rows.Columns().size(); ++i) {
               std::optional<std::string_view> value = rows.Get(i);
               // NULL stays distinct from an empty string, and the text is copied into a string
               // the row owns.
               row[rows.Columns()[i]] =
                   value ? std::optional<std::string>(*value) : std::nullopt;
             }
           });
  return out;
}

}  // namespace cddl
