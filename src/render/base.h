// The generator contract. A generator renders the mapped selection into SQL
// statement texts (without closing semicolons): the all-statements list and
// one list per rule, keyed by the rule's Seq. The driver makes the
// generators of the kind's converter set with MakeConverters and runs them
// side by side; each reads the mapped selection and changes nothing.
//
// ToCreateDDL throws Error when a fact the statements need cannot be had
// (a metastore address); nothing is written then.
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
#include "conf/config.h"
#include "map/kind.h"
#include "map/table.h"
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

// A generator renders a mapped selection whole, or part after part: a large
// catalog is mapped and rendered a part at a time, so that its mapped
// tables need not be held all at once. The statements are the same either
// way.
class IConverter {
 public:
  virtual ~IConverter() = default;
  virtual std::string ResultFilePrefix() const = 0;
  // Begins a walk whose statements go to `sink` as they come; Write renders
  // each part of the selection in turn (rules in their order, a rule's
  // tables perhaps over several parts), Finish ends the walk.
  virtual void Begin(StatementSink& sink) = 0;
  virtual void Write(const MappedSelection& part) = 0;
  virtual void Finish() = 0;
  // The statements of `selection` whole, as lists.
  virtual DDLResult ToCreateDDL(const MappedSelection& selection) = 0;

  void WriteTo(StatementSink& sink, const MappedSelection& selection) {
    Begin(sink);
    Write(selection);
    Finish();
  }
};

// Makes the generators of the kind's converter set (traits.converters), in
// the order Corvane (2), CorvaneExternal (4), Flink (1); `facts` gives what
// the statements need of the server.
std::vector<std::unique_ptr<IConverter>> MakeConverters(const Config& config,
                                                        const SourceTraits& traits,
                                                        IDBSourceProvider& facts);

// Each name between backquotes, joined with ", ".
std::string joinKeyNames(const std::vector<std::string>& names);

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

// The base of the three generators: it holds the run's configuration, the
// kind's traits and the server's facts, and runs the walk over the mapped
// selection, rules in configuration order and each rule's tables in their
// order. The generators render the statements of one table. An Error from
// the facts ends the walk and propagates unchanged.
class Converter : public IConverter {
 public:
  Converter(const Config& config, const SourceTraits& traits, IDBSourceProvider& facts)
      : config(config), traits(traits), facts(facts) {}

  void Begin(StatementSink& sink) override;
  void Write(const MappedSelection& part) override;
  void Finish() override {}
  DDLResult ToCreateDDL(const MappedSelection& selection) override;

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
  virtual void convertTable(const MappedTable& table, StatementLists& out) = 0;
  // Whether the generator writes anything for `table`.
  virtual bool writesTable(const MappedTable&) const { return true; }
  // Called in place of convertTable for a table left out by Only or not
  // written by the generator.
  virtual void skipTable(const MappedTable&) {}

  // Appends the Corvane column lines of `table` in the order `columns`,
  // joined with ",\n", to the statement being built.
  static void appendCorvaneColumnLines(std::string& out, const MappedTable& table,
                                       const std::vector<uint32_t>& columns);

  const Config& config;
  const SourceTraits& traits;
  IDBSourceProvider& facts;

 private:
  std::optional<std::unordered_set<const Table*>> only_;
  // The walk under way: its lists, the rule of the last table walked, and
  // whether that rule's files are begun (with its first table written).
  std::optional<StatementLists> out_;
  const RuledTables* rule_ = nullptr;
  bool ruleBegun_ = false;
};

}  // namespace cddl
