/*
 * Reads Oracle's data dictionary into the table, column and key records that DBSource collects.
 * The constructor only stores the configuration; InitDB then opens the first rule's service,
 * checks the login and records the version and container state, which GetFlinkSpecialProps later
 * turns into connector properties. readCatalog walks the rules in order, switches to each rule's
 * service and lets readRule append to tables_, columns_ and keyColumns_. snapshotFacts and
 * restoreFacts carry the version and container state through a snapshot, so the properties can be
 * built without asking the server again.
 */
#include "source/oracle.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "common/error.h"
#include "common/numbers.h"
#include "common/patterns.h"
#include "common/quote.h"
#include "db/oci.h"
#include "db/scan.h"

namespace cddl {
namespace {

constexpr std::string_view kSchemaQuery =
    "select sys_context( 'userenv', 'current_schema' ) from dual";
constexpr std::string_view kBannerQuery = "select BANNER from v$version";
constexpr std::string_view kContainerQuery = "select NAME, CDB from v$database";

// Comments and creation times join on the owner as well as the name: a
// same-named table of another owner would otherwise be counted twice or
// lend its comment, and a partition or index of the same name its time.
constexpr std::string_view kTablesQuery =
    "select a.owner as table_schema, a.table_name, a.avg_row_len * a.num_rows as data_length, "
    "b.comments from all_tables a left join all_tab_comments b on a.owner = b.owner and "
    "a.table_name = b.table_name where a.dropped='NO' and a.table_name != 'LOG_MINING_FLUSH' and "
    "a.owner not in ('APEX_030200', 'XDB', 'WMSYS', 'OE', 'SH', 'PM', 'IX', 'MDSYS', 'OUTLN', "
    "'CTXSYS', 'OLAPSYS', 'FLOWS_FILES', 'OWBSYS', 'HR', 'EXFSYS', 'SCOTT', 'DBSNMP', 'ORDSYS', "
    "'SYSMAN', 'APPQOSSYS', 'ORDDATA', 'SYS', 'SYSTEM')";
// The owners of the service: a rule that names its schemas reads the
// tables of the owners it matches alone.
constexpr std::string_view kOwnersQuery = "select username from all_users order by username";
// Appended to kTablesQuery, so that statement has to end inside its where clause; the placeholder
// takes the whole list of owners.
constexpr std::string_view kOfOwners = " and a.owner in ?";
// The left join keeps a table that has no matching object row; its create_time is then null. Only
// names are filtered here, so readRule must still check the owner of each row.
constexpr std::string_view kCreatedQuery =
    "select a.owner as table_schema, a.table_name, c.created as create_time from all_tables a "
    "left join all_objects c on a.owner = c.owner and a.table_name = c.object_name and "
    "c.object_type = 'TABLE' where a.table_name in ?";
// Ordering by column_id returns each table's columns in their defined order, which columns_ keeps
// because rows are appended as they arrive.
constexpr std::string_view kColumnsQuery =
    "select owner as table_schema, column_name, table_name, nullable, data_type, data_length, "
    "data_precision, data_scale from all_tab_columns where table_name in ? "
    "order by owner, table_name, column_id";
constexpr std::string_view kKeysQuery =
    "select a.owner as table_schema, b.constraint_type, a.table_name, a.column_name, a.position "
    "from all_cons_columns a left join all_constraints b on a.table_name = b.table_name and "
    "a.constraint_name = b.constraint_name and a.owner = b.owner where b.constraint_type = 'P' "
    "and a.table_name in ? order by a.owner, a.table_name, a.position";

// The server refuses IN lists of more than 1000 values (ORA-01795).
constexpr size_t kMaxInList = 1000;

// Folds ASCII letters only, whatever the locale. Oracle stores unquoted names in upper case, so a
// login written as "app" compares equal to the schema APP.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Null, unparsable and negative values all become 0. A table without statistics has a null
// avg_row_len * num_rows and so gets a data length of 0.
uint64_t Unsigned(std::optional<std::string_view> value) {
  if (!value) return 0;
  auto number = ParseInt64(*value);
  return number && *number > 0 ? static_cast<uint64_t>(*number) : 0;
}

// Keeps null apart from 0, which the NUMBER handling in readRule depends on: a missing scale and a
// scale of 0 mean different types.
std::optional<int64_t> Signed(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  return ParseInt64(*value);
}

std::string Text(std::optional<std::string_view> value) { return std::string(value.value_or("")); }

// Runs `query` over the names in lists of at most kMaxInList, calling
// `onRow` for every row.
void QueryByNames(db::Connection& connection, std::string_view query,
                  const std::vector<std::string>& names,
                  const std::function<void(const db::Rows&)>& onRow) {
  // With 2500 names this sends three statements, for 1000, 1000 and 500 names; with none it sends
  // nothing. The names must be distinct, or one repeated in a later list would bring its rows back
  // twice.
  for (size_t first = 0; first < names.size(); first += kMaxInList) {
    size_t last = std::min(names.size(), first + kMaxInList);
    // There is one parameter here, and it is itself a list: it fills the single placeholder of "in
    // ?".
    std::vector<db::Param> args{std::vector<std::string>(names.begin() + first, names.begin() + last)};
    connection.Query(query, args, onRow);
  }
}

// The table a row names, among those a rule kept.
struct Owned {
  std::string owner, name;
  bool operator==(const Owned&) const = default;
};
// The factor 31 makes the hash depend on which string is the owner and which the name, so A.B and
// B.A normally land apart.
struct OwnedHash {
  size_t operator()(const Owned& o) const {
    return std::hash<std::string>()(o.owner) * 31 + std::hash<std::string>()(o.name);
  }
};
}  // namespace

// The dialect is static, so the returned reference stays valid after the call. The ping selects
// from DUAL because Oracle traditionally requires a FROM clause.
const AggregateDialect& OracleSource::aggregateDialect() const {
  // A DATE carries a time of day; as a TIMESTAMP both print alike.
  static constexpr AggregateDialect kOracle{
      .length = "LENGTH({})",
      .asText = "TO_CHAR(CAST({} AS TIMESTAMP), 'YYYY-MM-DD HH24:MI:SS.FF6')",
      .ping = "SELECT 1 FROM DUAL"};
  return kOracle;
}

// The banner rows are dropped; running the statement is the point, as a session that cannot answer
// it fails here and not in the middle of a catalog read.
std::unique_ptr<db::Connection> OracleSource::openConnection(const std::string& service) {
  auto connection = db::OciConnection::Open(connectParams(service));
  connection->Query(kBannerQuery, {}, [](const db::Rows&) {});
  return connection;
}

void OracleSource::InitDB() {
  if (config.TableRules.empty())
    throw Error("the oracle source connects to the service named by the first table rule, and "
                "the configuration has no [table-rule.N] section");
  // The pattern is taken literally as a service name, not matched as a regular expression. The
  // queries below run on the connection this selects.
  switchDB(config.TableRules.front().DatabasePattern);

  std::string schema;
  connection().Query(kSchemaQuery, {}, [&](const db::Rows& rows) { schema = Text(rows.Get(0)); });
  if (schema != Upper(config.DBUser)) throw Error("Username is different with the schema_name.");

  dbVersion.clear();
  connection().Query(kBannerQuery, {}, [&](const db::Rows& rows) {
    if (dbVersion.empty()) dbVersion = Text(rows.Get(0));
  });

  // Reset before the query, so that a server that rejects it leaves the source in the
  // non-container state.
  cdbMode = false;
  cdbName.clear();
  try {
    connection().Query(kContainerQuery, {}, [&](const db::Rows& rows) {
      if (!cdbMode && rows.Get(1) == "YES") {
        cdbMode = true;
        cdbName = Text(rows.Get(0));
      }
    });
  } catch (const Error&) {
    // Servers before 12c have no CDB column: not a container database.
  }
}

std::vector<std::string> OracleSource::Databases() {
  return firstColumn(
      {.relation = "v$database", .selection = "NAME", .condition = "", .args = {}, .order = ""});
}

std::vector<std::string> OracleSource::Schemas(const std::string&) {
  std::vector<std::string> out;
  connection().Query(kSchemaQuery, {}, [&](const db::Rows& rows) { out.push_back(Text(rows.Get(0))); });
  return out;
}

std::vector<std::string> OracleSource::Tables(const std::string&, const std::string& schema) {
  std::vector<std::string> out;
  connection().Query(
      db::Select{.relation = "all_tables",
                 .selection = "table_name",
                 .condition = "dropped = 'NO' and table_name != 'LOG_MINING_FLUSH' and owner = ?",
                 .args = {schema},
                 .order = ""},
      [&](const db::Rows& rows) { out.push_back(Text(rows.Get(0))); });
  return out;
}

std::vector<SampleRow> OracleSource::Sample(const std::string& database, const std::string&,
                                            const std::string& table, int64_t count) {
  switchDB(database);
  std::vector<SampleRow> out;
  std::vector<db::Param> args{count};
  // An identifier cannot be bound as a parameter, so the table name is quoted into the text while
  // the row limit is bound. Without an order by, ROWNUM yields whichever rows the server produces
  // first.
  connection().Query(
      fmt::format("select * from {} where rownum <= ?", connection().QuoteIdentifier(table)), args,
      [&](const db::Rows& rows) {
        SampleRow& row = out.emplace_back();
        for (size_t i = 0; i < rows.Columns().size(); ++i) {
          auto value = rows.Get(i);
          // A null stays an absent value, and other values are copied into strings the sample
          // owns.
          row[rows.Columns()[i]] = value ? std::optional<std::string>(*value) : std::nullopt;
        }
      });
  return out;
}

void OracleSource::readRule(const TableRule& rule) {
  const std::string& service = rule.DatabasePattern;
  db::Connection& connection = this->connection();

  // The tables this rule keeps that no earlier rule on the same service
  // kept: a table is read once however many rules pick it.
  std::unordered_map<Owned, Table*, OwnedHash> kept;
  std::vector<std::string> names;
  std::unordered_set<std::string> seenNames;
  std::string tablesQuery(kTablesQuery);
  std::vector<db::Param> tablesArgs;
  // The pattern ".*" admits every owner, so the extra owner query is spared and the statement runs
  // without an owner list.
  if (rule.SchemaPattern != ".*") {
    std::vector<std::string> owners, selectable;
    connection.Query(kOwnersQuery, {}, [&](const db::Rows& rows) {
      owners.push_back(Text(rows.Get(0)));
    });
    for (std::string& owner : owners)
      if (RegMatchString(rule.SchemaPattern, owner)) selectable.push_back(std::move(owner));
    VLOG(1) << fmt::format("service {}: {} owners listed; the rule can select tables of {}",
                           service, owners.size(), selectable.size());
    // No owner matches, so the rule selects nothing, and the statement would otherwise get an
    // empty IN list.
    if (selectable.empty()) return;
    tablesQuery += kOfOwners;
    tablesArgs.emplace_back(std::move(selectable));
  }
  connection.Query(tablesQuery, tablesArgs, [&](const db::Rows& rows) {
    Table table;
    table.TABLE_SCHEMA = Text(rows.Get(0));
    table.TABLE_NAME = Text(rows.Get(1));
    table.DATA_LENGTH = Unsigned(rows.Get(2));
    table.TABLE_COMMENT = Text(rows.Get(3));
    if (!RegMatchString(rule.TablePattern, table.TABLE_NAME) ||
        !RegMatchString(rule.SchemaPattern, table.TABLE_SCHEMA))
      return;
    // The line breaks keep the parts apart: without them owner AB with table C and owner A with
    // table BC would share a key.
    std::string readKey = fmt::format("{}\n{}\n{}", service, table.TABLE_SCHEMA, table.TABLE_NAME);
    // Recorded only after both patterns matched, so a table this rule rejects is still open to a
    // later rule.
    if (!readTables_.insert(std::move(readKey)).second) return;
    table.TABLE_CATALOG = service;
    Table& stored = tables_.emplace_back(std::move(table));
    // kept points into tables_, so elements already stored there must not move while further rows
    // are appended.
    kept.emplace(Owned{stored.TABLE_SCHEMA, stored.TABLE_NAME}, &stored);
    // A.T and B.T give two entries in kept but one name T; the later queries ask by name and sort
    // the owners out through keptTable.
    if (seenNames.insert(stored.TABLE_NAME).second) names.push_back(stored.TABLE_NAME);
  });
  if (kept.empty()) return;

  // Takes the positions of owner and table name because the statements select them in different
  // places. Null means the row belongs to a table this rule did not keep.
  auto keptTable = [&](const db::Rows& rows, size_t owner, size_t name) -> Table* {
    auto found = kept.find(Owned{Text(rows.Get(owner)), Text(rows.Get(name))});
    return found == kept.end() ? nullptr : found->second;
  };

  QueryByNames(connection, kCreatedQuery, names, [&](const db::Rows& rows) {
    if (Table* table = keptTable(rows, 0, 1)) {
      std::optional<std::string_view> created = rows.Get(2);
      // A null or unparsable creation time leaves the default Time; a parsed one is taken as local
      // time.
      table->CREATE_TIME = Time();
      if (created) {
        if (auto civil = ParseDateTime(*created)) table->CREATE_TIME = Time::FromLocalCivil(*civil);
      }
    }
  });

  QueryByNames(connection, kColumnsQuery, names, [&](const db::Rows& rows) {
    // Columns of same-named tables of other owners come back too.
    if (keptTable(rows, 0, 2) == nullptr) return;
    Column& column = columns_.emplace_back();
    column.TABLE_CATALOG = service;
    column.TABLE_SCHEMA = Text(rows.Get(0));
    column.COLUMN_NAME = Text(rows.Get(1));
    column.TABLE_NAME = Text(rows.Get(2));
    // "Y" becomes the information_schema spelling YES; other values, such as "N", are kept as
    // read.
    column.IS_NULLABLE = Text(rows.Get(3)) == "Y" ? "YES" : Text(rows.Get(3));
    column.DATA_TYPE = Text(rows.Get(4));
    uint64_t length = Unsigned(rows.Get(5));
    std::optional<int64_t> precision = Signed(rows.Get(6));
    std::optional<int64_t> scale = Signed(rows.Get(7));
    // NUMBER(10, 2) gives 10 and 2, NUMBER(*, 0) gives 38 and 0, and a plain NUMBER gives 0 and 0,
    // where precision 0 marks the floating form.
    if (TypeNameOf(column.DATA_TYPE) == "number") {
      // NUMBER(*, S) has no precision: Oracle's maximum, 38. A plain
      // NUMBER has neither and stays without one (a floating number).
      int64_t p = precision ? *precision : (scale ? 38 : 0);
      int64_t s = scale.value_or(0);
      // A negative scale rounds to the left of the point: NUMBER(10, -2)
      // holds integers of 12 digits.
      if (s < 0) {
        p -= s;
        s = 0;
      }
      column.NUMERIC_PRECISION = static_cast<uint64_t>(p);
      column.NUMERIC_SCALE = static_cast<uint64_t>(s);
    } else {
      // Types without a precision carry their data_length instead: a VARCHAR2(20 BYTE) gets 20. A
      // TIMESTAMP(6) has no precision but a scale of 6, which is kept.
      column.NUMERIC_PRECISION = precision && *precision > 0 ? static_cast<uint64_t>(*precision) : length;
      column.NUMERIC_SCALE = scale && *scale > 0 ? static_cast<uint64_t>(*scale) : 0;
    }
  });

  QueryByNames(connection, kKeysQuery, names, [&](const db::Rows& rows) {
    if (keptTable(rows, 0, 2) == nullptr) return;
    KeyColumnUsage& key = keyColumns_.emplace_back();
    key.TABLE_CATALOG = service;
    key.TABLE_SCHEMA = Text(rows.Get(0));
    // The constraint type, not the constraint's own name, is stored here; markPrimaryKeys
    // recognises the "P". One shared value is enough because a table has at most one primary key.
    key.CONSTRAINT_NAME = Text(rows.Get(1));
    key.TABLE_NAME = Text(rows.Get(2));
    key.COLUMN_NAME = Text(rows.Get(3));
    key.ORDINAL_POSITION = Unsigned(rows.Get(4));
  });
}

CatalogRecords OracleSource::readCatalog(const Time&) {
  // Keys left from an earlier read would make readRule skip those tables.
  readTables_.clear();

  for (const TableRule& rule : config.TableRules) {
    switchDB(rule.DatabasePattern);
    readRule(rule);
  }

  // Rules that match no table give an empty catalog, not an error; tables without a single column
  // among them are an error.
  if (tables_.empty()) return {};
  if (columns_.empty()) throw Error("Failed to get rows from information_schema.columns.");
  return ownRecords();
}

void OracleSource::markPrimaryKeys(std::deque<KeyColumnUsage>& keys) const {
  for (KeyColumnUsage& key : keys) {
    const std::string& name = key.CONSTRAINT_NAME;
    key.IS_PRIMARY_KEY = name == "P" || name == "p" || name == "PRIMARY";
  }
}

std::map<std::string, std::string> OracleSource::snapshotFacts() {
  std::map<std::string, std::string> facts{{"oracle.version", dbVersion}};
  // The key is written only for a container database, and restoreFacts takes its presence as
  // cdbMode.
  if (cdbMode) facts["oracle.cdb_name"] = cdbName;
  return facts;
}

void OracleSource::restoreFacts(const std::map<std::string, std::string>& facts) {
  auto value = [&](const char* key) -> std::optional<std::string> {
    auto found = facts.find(key);
    return found == facts.end() ? std::nullopt : std::optional(found->second);
  };
  // A missing version becomes empty text, which matches none of the old releases in
  // GetFlinkSpecialProps.
  dbVersion = value("oracle.version").value_or("");
  std::optional<std::string> container = value("oracle.cdb_name");
  cdbMode = container.has_value();
  cdbName = container.value_or("");
}

std::optional<PropertyMap> OracleSource::GetFlinkSpecialProps(const TableRule& rule) {
  PropertyMap props{{"debezium.database.tablename.case.insensitive", "false"},
                    {"debezium.log.mining.strategy", "online_catalog"}};
  // Releases before 12c hand decimals to the connector in a form it
  // cannot read as numbers.
  for (std::string_view old : {" 11g ", " 10g ", " 9i "}) {
    // The blanks make the release a word of its own: "Oracle Database 11g Enterprise Edition"
    // matches " 11g ". dbVersion must have been set by InitDB or restoreFacts before this.
    size_t at = dbVersion.find(old);
    if (at != std::string::npos && at > 0) {
      props["debezium.decimal.handling.mode"] = "STRING";
      break;
    }
  }
  // In a container database the rule's service is passed as the pluggable database, and
  // database-name has to be the container's name.
  if (cdbMode) {
    props["debezium.database.pdb.name"] = rule.DatabasePattern;
    props["database-name"] = cdbName;
  }
  return props;
}

}  // namespace cddl
