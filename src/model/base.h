// The catalog records. A source owns every record it reads, in containers
// with stable addresses; everyone else holds plain pointers to them. Records
// are shared, never copied: the shard merge renames them in place, and
// after the selection nothing changes them.
#pragma once

#include <string>

#include "common/shared_text.h"

namespace cddl {

// The name triple at the head of every catalog record. Every column and key
// column repeats its table's names, so they are shared texts.
struct ModelBase {
  SharedText TABLE_CATALOG;
  SharedText TABLE_SCHEMA;
  SharedText TABLE_NAME;

  // "schema__table".
  std::string GetSchemaPrefixedTableName() const;
};

}  // namespace cddl
