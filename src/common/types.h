// The enumerations of the configuration and the selected-table records that
// the rule matching builds and the generators read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace cddl {

struct Table;
struct Column;
struct KeyColumnUsage;
struct TableRule;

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

// A selected table with what belongs to it. Holds non-owning pointers into
// the source's records, which nothing changes after the selection.
struct TableColumns {
  cddl::Table* Table = nullptr;
  std::vector<cddl::Column*> Columns;
  std::vector<cddl::KeyColumnUsage*> PrimaryKCU;
  std::vector<cddl::KeyColumnUsage*> UniqueKCU;
  // How many source tables were merged into this one as shards, and the
  // first and the last of them as read (null when the table is no merge:
  // the merge renames Table).
  size_t Shards = 1;
  const cddl::Table* FirstShard = nullptr;
  const cddl::Table* LastShard = nullptr;
};

// One rule with the tables it selected, in the order of the source's list.
struct RuledTables {
  const TableRule* Rule = nullptr;
  std::vector<TableColumns> Tables;
  // Whether the tables were merged as shards of one logical table: the
  // scripts then name it schema__table and read every shard.
  bool FromShardingSrc = false;
};

// The ruled tables map: one entry per rule that selected a table, in the
// order of the rules in the configuration, so every walk is deterministic.
using RuledTablesMap = std::vector<RuledTables>;

}  // namespace cddl
