/*
 * Maps configuration texts to the source and authentication enumerators, and source kinds back to
 * text, by scanning constant tables in which each text and each enumerator appears once.
 */
#include "common/types.h"

#include <array>
#include <utility>

namespace cddl {
namespace {

constexpr std::array<std::pair<std::string_view, DBSourceType>, 7> kSourceTypes{{
    {"mysql", DBSourceType::MySQL},
    {"pgsql", DBSourceType::PgSQL},
    {"oracle", DBSourceType::Oracle},
    {"sqlserver", DBSourceType::SQLServer},
    {"clickhouse", DBSourceType::ClickHouse},
    {"hive", DBSourceType::Hive},
    {"tidb", DBSourceType::TiDB},
}};

// The text "none" is a real mode, NoAuth; None has no row, so it can only mean a failed lookup.
constexpr std::array<std::pair<std::string_view, DBSourceAuthType>, 7> kAuthTypes{{
    {"kerberos", DBSourceAuthType::Kerberos},
    {"nosasl", DBSourceAuthType::NoSasl},
    {"none", DBSourceAuthType::NoAuth},
    {"none_http", DBSourceAuthType::NoneHttp},
    {"kerberos_http", DBSourceAuthType::KerberosHttp},
    {"zk", DBSourceAuthType::ZooKeeper},
    {"ldap", DBSourceAuthType::LDAP},
}};

}  // namespace

DBSourceType ParseDBSourceType(std::string_view text) {
  for (const auto& [name, type] : kSourceTypes)
    if (name == text) return type;
  // A missing db type reaches here as empty text, and the loader then refuses the source.
  return DBSourceType::None;
}

DBSourceAuthType ParseDBSourceAuthType(std::string_view text) {
  for (const auto& [name, type] : kAuthTypes)
    if (name == text) return type;
  return DBSourceAuthType::None;
}

std::string_view ToString(DBSourceType type) {
  for (const auto& [name, value] : kSourceTypes)
    if (value == type) return name;
  // None ends here. Returned names view string literals, so they stay valid for the whole run.
  return "";
}

}  // namespace cddl
