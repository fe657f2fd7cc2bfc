/*
 * Writes Flink SQL jobs that copy each table's changes into Corvane. beginRule resets the server
 * id counter and the cached special options, which sourceOptions then uses and advances table by
 * table, so it must run before a rule's first table. convertTable renders one set of columns and
 * keys into both a source and a sink table, then adds the INSERT that joins them. Depending on the
 * source kind, that INSERT reads the source table just defined or the source's own tables.
 */
#include "render/flink.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <iterator>

#include "common/patterns.h"
#include "render/columns.h"

namespace cddl {
namespace {

constexpr std::string_view kCatalog = "default_catalog";

// A decimal signed 64-bit number making up the whole text, as a server-id
// counter; anything else (such as a range "5400-5404") gives 0.
int64_t ReadServerId(std::string_view text) {
  // from_chars accepts a minus but no plus, so one leading plus is removed: "+5400" gives 5400.
  // "+-5" keeps its plus and therefore fails to parse, giving 0.
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses a number followed by other text: "5400-5404" parses up to the hyphen and
  // still gives 0. A value too large for 64 bits is reported in `error`.
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return 0;
  return value;
}

std::string TableStatement(const std::string& name, const std::string& columns,
                           const std::string& keyNames,
                           const PropertyMap& options) {
  std::string out;
  out.reserve(columns.size() + 1024);
  auto it = std::back_inserter(out);
  fmt::format_to(it, "CREATE TABLE IF NOT EXISTS {} (\n", name);
  out += columns;
  // The column lines carry no trailing comma, so the key clause brings its own. Flink does not
  // enforce keys and accepts the constraint only as NOT ENFORCED.
  if (!keyNames.empty())
    fmt::format_to(it, ",\n  PRIMARY KEY({})\n NOT ENFORCED", keyNames);
  out += "\n) with (\n";
  out += formatEntries(options, '\'');
  out += "\n)";
  return out;
}

}  // namespace

std::string Flink::trimRegex(std::string_view pattern) {
  // "^orders_[0-9]+$" becomes "orders_[0-9]+".
  if (pattern.ends_with('$')) pattern.remove_suffix(1);
  if (pattern.starts_with('^')) pattern.remove_prefix(1);
  return std::string(pattern);
}

int64_t FirstServerId(const TableRule& rule, const SourceTraits& traits) {
  // Callers test for a value above 0, so the -1 here, the 0 of unreadable text and a configured
  // negative number all mean that ids are not counted.
  if (!traits.flinkServerIds) return -1;
  auto configured = rule.FlinkSourceProps.find("server-id");
  if (configured == rule.FlinkSourceProps.end()) return -1;
  return ReadServerId(configured->second);
}

void Flink::beginRule(const TableRule& rule) {
  serverId_ = FirstServerId(rule, traits);
  // Makes the next sourceOptions call ask again; otherwise this rule would get the previous rule's
  // options.
  specialProps_.reset();
}

PropertyMap Flink::sourceOptions(const RuledTables& ruled, const TableColumns& selected) {
  const Table& table = *selected.Table;
  const TableRule& rule = *ruled.Rule;
  const PropertyMap& configured = rule.FlinkSourceProps;
  // Starts from the rule's options, and the run's values then replace entries of the same name.
  // The special options come last and yield only to keys the rule configured, so they can also
  // replace a value set here.
  PropertyMap options = configured;
  options["connector"] = traits.flinkConnector;
  if (traits.flinkConnectsToHost) {
    options["hostname"] = config.DBHost;
    options["port"] = std::to_string(config.DBPort);
    options["username"] = config.DBUser;
    options["password"] = config.ScriptPassword();
  }
  // Each call uses up one id: from 5400 the rule's first table gets 5400 and the next 5401. When
  // ids are not counted, a configured text such as a range stays as copied.
  if (serverId_ > 0) options["server-id"] = std::to_string(serverId_++);
  bool withSchema = traits.combineSchemaName;
  if (ruled.FromShardingSrc) {
    // One job reads every shard: the connector takes the rule's patterns.
    options["database-name"] = trimRegex(rule.DatabasePattern);
    options["table-name"] = trimRegex(rule.TablePattern);
    if (withSchema) options["schema-name"] = trimRegex(rule.SchemaPattern);
  } else if (!selected.Partitions.empty()) {
    // One job reads every partition the server logs, under their own
    // names, as the server publishes their changes.
    std::vector<std::string_view> names, schemas;
    // Schemas are collected once each, in order of appearance: two logged partitions in one schema
    // give two names but one schema. The views point into the partitions' own strings.
    for (const Table* partition : selected.Partitions) {
      if (partition->IS_UNLOGGED) continue;
      names.push_back(partition->TABLE_NAME);
      if (std::find(schemas.begin(), schemas.end(), partition->TABLE_SCHEMA.str()) == schemas.end())
        schemas.push_back(partition->TABLE_SCHEMA);
    }
    options["database-name"] = table.TABLE_CATALOG;
    options["table-name"] = AnyOfPattern(names);
    if (withSchema) options["schema-name"] = AnyOfPattern(schemas);
  } else {
    options["database-name"] = table.TABLE_CATALOG;
    options["table-name"] = table.TABLE_NAME;
    if (withSchema) options["schema-name"] = table.TABLE_SCHEMA;
  }
  // The outer optional records whether the source was asked, the inner one whether it had options,
  // so an answer of "none" is remembered too.
  if (!specialProps_) specialProps_ = facts.GetFlinkSpecialProps(rule);
  if (const auto& special = *specialProps_) {
    for (const auto& [key, value] : *special)
      if (!configured.contains(key)) options[key] = value;
  }
  return options;
}

void Flink::convertTable(const MappedTable& table, StatementLists& out) {
  const RuledTables& ruled = *table.ruled;
  const Table& source = *table.source->Table;
  const std::string& database = table.database;
  std::string catalogDatabase =
      fmt::format("{}.{}", QuoteName(kCatalog), QuoteName(database));
  out.AddDatabase(fmt::format("CREATE DATABASE IF NOT EXISTS {}", catalogDatabase));

  // key.columns holds positions in table.columns, in the order the lines are written. Both tables
  // take the same lines, so SELECT * matches the sink's columns by position.
  const KeySelection& key = table.keys.flink;
  std::string keyNames = joinKeyNames(key.keyNames);
  std::string columnLines;
  for (size_t i = 0; i < key.columns.size(); ++i) {
    if (i > 0) columnLines += ",\n";
    AppendFlinkColumnLine(columnLines, table.columns[key.columns[i]]);
  }

  // Call this once per table, even when its source table is kept for reference only, since it
  // advances the server id.
  PropertyMap sourceOptions = this->sourceOptions(ruled, *table.source);
  const std::string& name = table.name;
  PropertyMap sinkOptions = ruled.Rule->FlinkSinkProps;
  // Set after the copy, so these three win over the rule's own sink options.
  sinkOptions["connector"] = "corvane";
  sinkOptions["database-name"] = database;
  sinkOptions["table-name"] = name;

  // Both tables live in the same database, and the suffixes keep them apart: orders gives
  // orders_src and orders_sink.
  std::string sourceTable =
      fmt::format("{}.{}", catalogDatabase, QuoteName(name + "_src"));
  std::string sinkTable =
      fmt::format("{}.{}", catalogDatabase, QuoteName(name + "_sink"));
  bool readsSource = traits.flinkReadsSourceTable;
  // A job that reads the table itself keeps its source table in the rule's
  // file for reference only.
  std::string sourceStatement =
      TableStatement(sourceTable, columnLines, keyNames, sourceOptions);
  if (readsSource)
    out.Add(std::move(sourceStatement));
  else
    out.AddToRule(std::move(sourceStatement));
  out.Add(TableStatement(sinkTable, columnLines, keyNames, sinkOptions));
  if (readsSource) {
    out.Add(fmt::format("INSERT INTO {} SELECT * FROM {}", sinkTable, sourceTable));
    return;
  }
  // The job reads the source's own tables through its catalog: a merged
  // table is no table there, so each of its shards is read.
  std::string insert = fmt::format("INSERT INTO {}", sinkTable);
  auto read = [&](const Table& from) {
    fmt::format_to(std::back_inserter(insert), " SELECT * FROM {}.{}",
                   QuoteName(from.TABLE_CATALOG), QuoteName(from.TABLE_NAME));
  };
  // An unmerged table is the single read. Shards db1.t and db2.t give SELECT * FROM db1.t UNION
  // ALL SELECT * FROM db2.t, with names quoted, in one INSERT.
  if (table.source->ShardTables.empty()) read(source);
  for (const Table* shard : table.source->ShardTables) {
    if (shard != table.source->ShardTables.front()) insert += " UNION ALL";
    read(*shard);
  }
  out.Add(std::move(insert));
}

}  // namespace cddl
