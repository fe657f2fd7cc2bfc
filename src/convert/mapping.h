// The mapping every output reads: the source kind's mapping of each
// column, with the types a person's type rules set in place of the mapped
// ones, and what a person reviewing the migration must know of it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conf/config.h"
#include "convert/type_rules.h"
#include "model/mapped.h"
#include "source/base.h"

namespace cddl {

// The type as the catalog gave it: the full type text where the source has
// one, else the type name with the length or precision that goes with it.
std::string SourceType(const Column& column);

// The value of a default clause ("DEFAULT <value>"): a double-quoted text
// without its quotes and escapes, else the text as it stands; nullopt for
// no clause.
std::optional<std::string> DefaultValue(std::string_view clause);

// The Corvane type as a person reads it: an unsigned MySQL type keeps the
// blanks around the word it lost (and any word after it) in the line.
std::string ShownType(const MappedColumn& column);

class ColumnMapping {
 public:
  // Holds `config` and `provider`: both must outlive it.
  ColumnMapping(const Config& config, const IDBSourceProvider& provider);

  // The column of `table` as the scripts write it. The type rules match
  // the names as read: a merged table's are its first shard's. Throws
  // Error when the kind cannot map the column.
  MappedColumn Map(const TableColumns& table, const Column& column) const;

  const TypeRules& Rules() const { return rules_; }

 private:
  const IDBSourceProvider& provider_;
  TypeRules rules_;
};

// What the mapping of `column` changed that a person must see, as the
// mapping report notes it: fallbacks to STRING, clamped decimals, widened
// unsigned types, dropped or rewritten defaults, changed nullability, the
// type a rule set and the shard merge of its table (of `shards` tables).
// `flink`: whether the Flink type counts.
std::vector<std::string> MappingNotes(const Column& column, const MappedColumn& mapped,
                                      size_t shards, bool flink);

}  // namespace cddl
