// The enumerations of the configuration.
#pragma once

#include <string_view>

namespace cddl {

// The source kinds, by their value in the configuration; 0 means none.
enum class DBSourceType : int {
  None = 0,
  MySQL = 1,
  PgSQL = 2,
  Oracle = 3,
  SQLServer = 4,
  ClickHouse = 5,
  Hive = 6,
  TiDB = 7,
};

// The authentication modes of a Hive source; 0 means none.
enum class DBSourceAuthType : int {
  None = 0,
  Kerberos = 1,
  NoSasl = 2,
  NoAuth = 3,  // "none"
  NoneHttp = 4,
  KerberosHttp = 5,
  ZooKeeper = 6,
  LDAP = 7,
};

// Exact, case-sensitive lookups of the configuration's texts; None when the
// text is not one of the kinds.
DBSourceType ParseDBSourceType(std::string_view text);
DBSourceAuthType ParseDBSourceAuthType(std::string_view text);
std::string_view ToString(DBSourceType type);

// The converter set: which generators a source asks for.
enum ConverterBits : int {
  kFlinkConverter = 1,
  kCorvaneConverter = 2,
  kExternalConverter = 4,
};

}  // namespace cddl
