// The column mapping every output reads: the source kind's mapper, with the
// types a person's type rules set in place of the mapped ones, and what a
// person reviewing the migration must know of it as change notes.
#pragma once

#include <atomic>
#include <string>

#include "conf/config.h"
#include "map/kind.h"
#include "map/type_rules.h"
#include "model/mapped.h"
#include "select/selection.h"

namespace cddl {

// The type as the catalog gave it: the full type text where the source has
// one, else the type name with the length or precision that goes with it.
std::string SourceType(const Column& column);

class ColumnMapping {
 public:
  // Holds `config` and `traits`: both must outlive it.
  ColumnMapping(const Config& config, const SourceTraits& traits);

  // The column of `table` as the scripts write it. The type rules match
  // the names as read: a merged table's are its first shard's. Throws
  // Error when the kind cannot map the column. Safe to call from several
  // threads at once.
  MappedColumn Map(const TableColumns& table, const Column& column) const;

  const TypeRules& Rules() const { return rules_; }
  const SourceTraits& Traits() const { return traits_; }

 private:
  const SourceTraits& traits_;
  MapOptions options_;
  TypeRules rules_;
};

}  // namespace cddl
