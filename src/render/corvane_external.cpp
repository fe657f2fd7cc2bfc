#include "render/corvane_external.h"

#include <fmt/format.h>

#include <iterator>

#include "common/error.h"

namespace cddl {
namespace {

constexpr std::string_view kHiveResource = "hive_external_resource";

}  // namespace

void CorvaneExternal::beginWalk(StatementLists& out) {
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
  if (host.empty()) host = config.DBHost;
  out.AddToAll(fmt::format(
      "CREATE EXTERNAL RESOURCE \"{}\"\nPROPERTIES (\n  \"type\" = \"hive\",\n"
      "  \"hive.metastore.uris\" = \"thrift://{}:{}\"\n)",
      kHiveResource, EscapeDoubleQuoted(host),
      EscapeDoubleQuoted(port)));
}

void CorvaneExternal::convertTable(const MappedTable& table, StatementLists& out) {
  const Table& source = *table.source->Table;
  std::string_view engine = traits.externalEngine;

  PropertyMap properties = table.ruled->Rule->ExternalProperties;
  if (traits.externalThroughResource) {
    properties["database"] = source.TABLE_CATALOG;
    properties["table"] = source.TABLE_NAME;
    properties["resource"] = kHiveResource;
  } else {
    properties["host"] = config.DBHost;
    properties["port"] = std::to_string(config.DBPort);
    properties["user"] = config.DBUser;
    properties["password"] = config.ScriptPassword();
    properties["database"] = source.TABLE_CATALOG;
    properties["table"] = source.TABLE_NAME;
  }

  std::string database = QuoteName(fmt::format("{}_external_{}", engine, table.database));
  out.AddDatabase(fmt::format("CREATE DATABASE IF NOT EXISTS {}", database));

  std::string name = QuoteName(table.name);
  if (dropFirst_.contains(&source))
    out.Add(fmt::format("DROP TABLE IF EXISTS {}.{}", database, name));

  std::string statement;
  statement.reserve(1024 + 128 * table.columns.size());
  auto it = std::back_inserter(statement);
  fmt::format_to(it, "CREATE EXTERNAL TABLE {}.{} (\n", database, name);
  appendCorvaneColumnLines(statement, table, table.keys.external.columns);
  fmt::format_to(it, "\n) ENGINE={}\n", engine);
  fmt::format_to(it, "COMMENT \"{}\"\n", encodeComment(source.TABLE_COMMENT));
  fmt::format_to(it, "PROPERTIES (\n{}\n)", formatProperties(properties));
  out.Add(std::move(statement));
}

}  // namespace cddl
