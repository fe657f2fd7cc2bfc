// The type rules a person sets ([type-rule.N], loaded and checked by
// Config::readProps) as the generators apply them: for each column, the
// first rule in the configuration's order whose patterns all match decides
// the types written in its Corvane and Flink column lines.
//
// A rule matches a column when its source_type pattern matches the column's
// type as the mapping report's source_type shows it, and its database,
// schema, table and column patterns match the source record's
// TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME and COLUMN_NAME. Patterns are
// unanchored and use the table rules' matcher (RegMatchString); a pattern
// ".*" (what a missing or empty optional key loads as) is not evaluated.
#pragma once

#include <atomic>
#include <string_view>
#include <vector>

#include "conf/config.h"
#include "model/column.h"
#include "model/table.h"

namespace cddl {

class CompiledPattern;

class TypeRules {
 public:
  // Compiles the patterns of every rule of `config.TypeRules` once. Holds
  // pointers to those rules: the configuration must outlive this object.
  explicit TypeRules(const Config& config);

  // Whether the configuration has no type rules: Match never finds one.
  bool empty() const { return rules_.empty(); }

  // The first rule that matches the column, or nullptr. `table` gives the
  // database, schema and table names, `column` the column name, and
  // `sourceType` the column's type as the mapping report shows it. A rule
  // found is remembered as having matched. Safe to call from several
  // threads at once.
  const TypeRule* Match(const Table& table, const Column& column,
                        std::string_view sourceType) const;
  // The same from the names themselves, for a caller that keeps the source
  // names apart from the records (the shard merge renames the records it
  // merges).
  const TypeRule* Match(std::string_view database, std::string_view schema,
                        std::string_view table, std::string_view column,
                        std::string_view sourceType) const;

  // The rules that have matched no column so far, in the configuration's
  // order.
  std::vector<const TypeRule*> Unmatched() const;
  // Logs one warning per rule of Unmatched(), naming its section:
  // "type rule [type-rule.N] (source_type "P") matched no column". Call it
  // once the generators are done.
  void WarnUnmatched() const;

 private:
  // A rule with its patterns compiled; nullptr for a pattern ".*".
  struct Compiled {
    const TypeRule* rule;
    const CompiledPattern* sourceType;
    const CompiledPattern* database;
    const CompiledPattern* schema;
    const CompiledPattern* table;
    const CompiledPattern* column;
  };

  std::vector<Compiled> rules_;
  // One flag per rule: set once the rule has matched a column.
  mutable std::vector<std::atomic<bool>> matched_;
};

// Whether a Corvane column of type `corvaneType` can be part of a table's
// key (its PRIMARY, UNIQUE, DUPLICATE or AGGREGATE KEY columns): every type
// but FLOAT, DOUBLE, STRING, JSON and the nested ARRAY<...>, MAP<...> and
// STRUCT<...>. Only the name before "(" or "<" counts, in any case.
bool KeyCapable(std::string_view corvaneType);

}  // namespace cddl
