// The generator contract. A generator turns the provider's ruled tables
// into SQL statement texts (without closing semicolons): the all-statements
// list and one list per rule, keyed by the rule's Seq. The driver makes the
// generators of the provider's converter set with MakeConverters and runs
// them side by side; each reads the selection and the column mapping and
// changes neither.
//
// ToCreateDDL throws Error when a column line cannot be made; nothing is
// written then.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/quote.h"
#include "common/time.h"
#include "conf/config.h"
#include "convert/mapping.h"
#include "source/base.h"

namespace cddl {

// A generator's statements: each text is stored once, and both lists refer
// to it, since nearly every statement stands in both. Move-only, as the
// lists point into the store.
struct DDLResult {
  DDLResult() = default;
  DDLResult(DDLResult&&) = default;
  DDLResult& operator=(DDLResult&&) = default;
  DDLResult(const DDLResult&) = delete;
  DDLResult& operator=(const DDLResult&) = delete;

  std::deque<std::string> texts;  // never moved: the lists point into them
  std::vector<std::string_view> all;
  std::map<std::string, std::vector<std::string_view>> perRule;
};

// Where a walk's statements go as they are made, in place of the lists of
// DDLResult: the statements of a large catalog need not be held all at
// once. The statements are the same, in the same order.
class StatementSink {
 public:
  virtual ~StatementSink() = default;
  // The rule the next ToRule statements belong to; each rule comes once,
  // and its statements all come before the next rule's.
  virtual void BeginRule(const std::string& seq) = 0;
  virtual void ToAll(std::string_view statement) = 0;
  virtual void ToRule(std::string_view statement) = 0;
};

class IConverter {
 public:
  virtual ~IConverter() = default;
  virtual std::string ResultFilePrefix() const = 0;
  virtual DDLResult ToCreateDDL() = 0;
  // The walk of ToCreateDDL, its statements handed to `sink` as they come.
  virtual void WriteTo(StatementSink& sink) = 0;
};

// Makes the generators whose bits are in `converterSet`, in the order
// Corvane (2), CorvaneExternal (4), Flink (1), sharing `mapping` (null:
// one made for them). `now` is the run's current time, for partition
// planning.
std::vector<std::unique_ptr<IConverter>> MakeConverters(
    int converterSet, const Config& config, IDBSourceProvider& provider, const Time& now,
    std::shared_ptr<const ColumnMapping> mapping = nullptr);

// Each name between backquotes, joined with ", ".
std::string joinKeyNames(const std::vector<std::string>& names);

// The name a table gets in the scripts: schema__table for merged shards
// and schema-carrying sources, else the table's own name.
std::string TargetTableName(const RuledTables& ruled, const Table& table,
                            const IDBSourceProvider& provider);

// The lines "  \"key\" = \"value\"" of a property set, joined with ",\n",
// in key order.
std::string formatProperties(const PropertyMap& properties);
// The same lines with `quote` (a single or a double quote) around keys and
// values, escaped for that quote.
std::string formatEntries(const PropertyMap& entries, char quote);

// The two result lists of a walk while they are being filled. Statements go
// to the all-statements list and to the list of the current rule, or
// straight on to a sink.
class StatementLists {
 public:
  StatementLists() = default;
  explicit StatementLists(StatementSink& sink) : sink_(&sink) {}

  // Makes `seq` the current rule, giving it an (empty) list when it has none.
  void SelectRule(const std::string& seq);
  // A CREATE DATABASE statement: added to each list that does not hold
  // exactly this text yet.
  void AddDatabase(std::string statement);
  // Added to both lists.
  void Add(std::string statement);
  void AddToAll(std::string statement);
  void AddToRule(std::string statement);

  DDLResult Take() { return std::move(result_); }

 private:
  std::string_view store(std::string statement);
  // Hands `text` to the lists it goes to.
  void emit(std::string_view text, bool toAll, bool toRule);

  StatementSink* sink_ = nullptr;
  DDLResult result_;
  std::unordered_set<std::string_view> allDatabases_;
  std::unordered_map<std::string, std::unordered_set<std::string_view>> ruleDatabases_;
  std::vector<std::string_view>* rule_ = nullptr;
  std::unordered_set<std::string_view>* ruleDatabasesOfRule_ = nullptr;
};

// What key selection gives: the key column names (empty when the table has
// no usable key) and the columns with the key columns first.
struct KeySelection {
  std::vector<std::string> keyNames;
  std::vector<const Column*> columns;
};

// The base of the three generators: it holds the run's configuration and
// the provider and runs the walk over the ruled tables, rules in
// configuration order and each rule's tables in their order. The generators
// make the statements of one table. An Error from the provider ends the
// walk and propagates unchanged.
class Converter : public IConverter {
 public:
  // `mapping`: the run's column mapping, shared by its generators; null:
  // one of the generator's own.
  Converter(const Config& config, IDBSourceProvider& dbProvider,
            std::shared_ptr<const ColumnMapping> mapping = nullptr)
      : config(config),
        dbProvider(dbProvider),
        traits(dbProvider.Traits()),
        mapping(mapping ? std::move(mapping)
                        : std::make_shared<ColumnMapping>(config, dbProvider)) {}

  DDLResult ToCreateDDL() override;
  void WriteTo(StatementSink& sink) override;

  // Picks the first constraint (in order of first occurrence) none of whose
  // columns is nullable (IS_NULLABLE exactly "YES") and moves its columns
  // to the front, in key order; the other columns keep their order. With
  // no such constraint: no key names and the columns as given.
  static KeySelection reorderTableColumns(
      const std::vector<KeyColumnUsage*>& keyColumns,
      const std::vector<const Column*>& columns);
  // Key selection over the primary key, else the other keys (never the
  // other keys when the primary key exists but does not qualify), from
  // the columns in the order given.
  static KeySelection choosePrimaryOrUniqueKey(const TableColumns& table,
                                               const std::vector<const Column*>& columns);

  // The key and the column order of the statements of `generator` (one of
  // ConverterBits) in a run of the converter set `converterSet`. Each
  // generator orders the columns from the order of the one before it in
  // the set (target tables, external tables, Flink jobs): the Corvane
  // table by its primary or unique key, the external table by its unique
  // key, the Flink tables by the primary or unique key again.
  static KeySelection GeneratorKey(const TableColumns& table, int converterSet, int generator);

  // Makes the statements of `tables` only (by their selected Table
  // records); the other tables still pass through the walk, so that what
  // counts from table to table (Flink server ids) counts as in a whole run.
  void Only(std::unordered_set<const Table*> tables) { only_ = std::move(tables); }

 protected:
  // Statements that come before every table's.
  virtual void beginWalk(StatementLists&) {}
  // Called before the first table of each rule.
  virtual void beginRule(const TableRule&) {}
  // Makes one table's statements, its database statement first.
  virtual void convertTable(const RuledTables& ruled, const TableColumns& table,
                            StatementLists& out) = 0;
  // Called in place of convertTable for a table left out by Only.
  virtual void skipTable(const RuledTables&, const TableColumns&) {}

  // GeneratorKey in this run's converter set.
  KeySelection generatorKey(const TableColumns& table, int generator) const {
    return GeneratorKey(table, dbProvider.ResultConventers(), generator);
  }

  // TargetTableName with this generator's provider.
  std::string targetTableName(const RuledTables& ruled, const Table& table) const;

  // Room for a statement of the table, so that it grows without copies.
  static size_t statementCapacity(const TableColumns& table) {
    return 1024 + 128 * table.Columns.size();
  }

  // Appends the Corvane column lines of `columns` of `table` as mapped,
  // joined with ",\n", to the statement being built.
  void appendCorvaneColumnLines(std::string& out, const TableColumns& table,
                                const std::vector<const Column*>& columns) const;

  const Config& config;
  IDBSourceProvider& dbProvider;
  const SourceTraits traits;
  const std::shared_ptr<const ColumnMapping> mapping;

 private:
  void walk(StatementLists& out);

  std::optional<std::unordered_set<const Table*>> only_;
};

}  // namespace cddl
