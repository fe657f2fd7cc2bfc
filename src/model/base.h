// The catalog records. A source owns every record it reads, in containers
// with stable addresses; everyone else holds plain pointers to them. Records
// are shared, never copied: the shard merge renames them in place and some
// sources adjust column types in place.
#pragma once

#include <string>

namespace cddl {

// The name triple at the head of every catalog record.
struct ModelBase {
  std::string TABLE_CATALOG;
  std::string TABLE_SCHEMA;
  std::string TABLE_NAME;

  // "schema__table".
  std::string GetSchemaPrefixedTableName() const;
};

}  // namespace cddl
