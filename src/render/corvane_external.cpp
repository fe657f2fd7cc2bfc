/*
 * Writes the statements that let Corvane read source tables in place. beginWalk first adds the
 * shared resource for kinds that need one; convertTable then adds a database and, per table,
 * either one external table or one per shard with a view over them. Both paths render through
 * externalTable, which takes the columns from the mapping and the remote names from the source
 * table it is given.
 */
#include "render/corvane_external.h"

#include <fmt/format.h>

#include <iterator>

#include "common/error.h"

namespace cddl {
namespace {

// The resource statement and the "resource" property of the tables both take the name from here;
// if they differed, the tables would point at a resource this script does not create.
constexpr std::string_view kHiveResource = "hive_external_resource";

}  // namespace

void CorvaneExternal::beginWalk(StatementLists& out) {
  // Kinds that connect directly leave before the metastore is asked for, so a null provider is an
  // error only for kinds that need the resource.
  if (!traits.externalThroughResource) return;
  IMetaStoreProvider* metaStore = facts.MetaStore();
  if (metaStore == nullptr)
    throw Error(fmt::format("the {} source gives no metastore address for its external tables",
                            traits.externalEngine));
  std::string address = metaStore->GetMetaStoreURI();
  size_t colon = address.rfind(':');
  std::string port =
      colon == std::string::npos ? address : address.substr(colon + 1);
  // The host is the configured one: the metastore may report an address
  // that only resolves inside the Hive cluster.
  std::string host = metaStore->MetaStoreHost();
  // Without a metastore host of its own, the source's database host is used.
  if (host.empty()) host = config.DBHost;
  out.AddToAll(fmt::format(
      "CREATE EXTERNAL RESOURCE \"{}\"\nPROPERTIES (\n  \"type\" = \"hive\",\n"
      "  \"hive.metastore.uris\" = \"thrift://{}:{}\"\n)",
      kHiveResource, EscapeDoubleQuoted(host),
      EscapeDoubleQuoted(port)));
}

std::string CorvaneExternal::externalTable(const MappedTable& table, const Table& source,
                                           std::string_view target) const {
  // Works on a copy, so the rule stays unchanged for its other tables. The assignments below
  // replace entries of the same name that the rule configured.
  PropertyMap properties = table.ruled->Rule->ExternalProperties;
  if (traits.externalThroughResource) {
    properties["resource"] = kHiveResource;
  } else {
    properties["host"] = config.DBHost;
    properties["port"] = std::to_string(config.DBPort);
    properties["user"] = config.DBUser;
    properties["password"] = config.ScriptPassword();
  }
  // The names come from `source`, not from the mapped table: for a shard they are the shard's own
  // database and table.
  properties["database"] = source.TABLE_CATALOG;
  properties["table"] = source.TABLE_NAME;

  std::string statement;
  statement.reserve(1024 + 128 * table.columns.size());
  auto it = std::back_inserter(statement);
  fmt::format_to(it, "CREATE EXTERNAL TABLE {} (\n", target);
  // The column lines come from the mapped table even for a shard, so all shards of a merged table
  // get the same columns in the same order, as the SELECT * branches of the view need.
  appendCorvaneColumnLines(statement, table, table.keys.external.columns);
  fmt::format_to(it, "\n) ENGINE={}\n", traits.externalEngine);
  fmt::format_to(it, "COMMENT \"{}\"\n", encodeComment(source.TABLE_COMMENT));
  fmt::format_to(it, "PROPERTIES (\n{}\n)", formatProperties(properties));
  return statement;
}

void CorvaneExternal::convertTable(const MappedTable& table, StatementLists& out) {
  const TableColumns& entry = *table.source;
  // With the engine mysql, the database shop becomes mysql_external_shop.
  std::string database =
      QuoteName(fmt::format("{}_external_{}", traits.externalEngine, table.database));
  out.AddDatabase(fmt::format("CREATE DATABASE IF NOT EXISTS {}", database));
  std::string target = fmt::format("{}.{}", database, QuoteName(table.name));
  // The lookup compares addresses, so DropFirst must be given the very Table objects the mapping
  // points to. For a merged table this one answer covers the view and every shard.
  bool dropFirst = dropFirst_.contains(entry.Table);

  if (entry.ShardTables.empty()) {
    if (dropFirst) out.Add(fmt::format("DROP TABLE IF EXISTS {}", target));
    out.Add(externalTable(table, *entry.Table, target));
    return;
  }
  // A merged table is no table of the source: each shard is read by an
  // external table of its own, named as the shard alone would be, and a
  // view under the merged name reads them all.
  if (dropFirst) out.Add(fmt::format("DROP VIEW IF EXISTS {}", target));
  // The view's text grows while the shards' tables are added, and is itself added last because it
  // reads them.
  std::string view = fmt::format("CREATE VIEW {} AS\n", target);
  for (const Table* shard : entry.ShardTables) {
    std::string shardTarget = fmt::format(
        "{}.{}", database, QuoteName(TargetNamesOf(*table.ruled, *shard, traits).table));
    if (dropFirst) out.Add(fmt::format("DROP TABLE IF EXISTS {}", shardTarget));
    out.Add(externalTable(table, *shard, shardTarget));
    if (shard != entry.ShardTables.front()) view += "\nUNION ALL\n";
    fmt::format_to(std::back_inserter(view), "SELECT * FROM {}", shardTarget);
  }
  out.Add(std::move(view));
}

}  // namespace cddl
