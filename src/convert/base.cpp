/*
 * Runs the walk shared by the SQL generators and holds what they have in common: choosing a key,
 * ordering columns, naming targets and collecting statements. The walk goes rule by rule and hands
 * the tables to convertTable, whose statements pass through StatementLists either into stored
 * lists or straight to a sink. A rule has to be selected before a statement is added for it. Key
 * selection works on pointers to the table's columns and returns a new order without changing the
 * table.
 */
#include "convert/base.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "convert/corvane.h"
#include "convert/corvane_external.h"
#include "convert/flink.h"
#include "convert/render.h"

namespace cddl {

std::vector<std::unique_ptr<IConverter>> MakeConverters(
    int converterSet, const Config& config, IDBSourceProvider& provider, const Time& now,
    std::shared_ptr<const ColumnMapping> mapping) {
  // One mapping is made here for all the generators; left null, it would be built anew by each of
  // them.
  if (!mapping) mapping = std::make_shared<ColumnMapping>(config, provider);
  std::vector<std::unique_ptr<IConverter>> converters;
  if (converterSet & kCorvaneConverter)
    converters.push_back(std::make_unique<Corvane>(config, provider, now, mapping));
  if (converterSet & kExternalConverter)
    converters.push_back(std::make_unique<CorvaneExternal>(config, provider, mapping));
  if (converterSet & kFlinkConverter)
    converters.push_back(std::make_unique<Flink>(config, provider, mapping));
  return converters;
}

std::string joinKeyNames(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += QuoteName(names[i]);
  }
  return out;
}

std::string formatEntries(const PropertyMap& entries, char quote) {
  // The escaping has to match the surrounding quote, or a quote inside a key or value would end it
  // early.
  auto append = quote == '\'' ? AppendSingleQuotedEscaped : AppendDoubleQuotedEscaped;
  std::string out;
  for (const auto& [key, value] : entries) {
    if (!out.empty()) out += ",\n";
    out += "  ";
    out += quote;
    append(out, key);
    out += quote;
    out += " = ";
    out += quote;
    append(out, value);
    out += quote;
  }
  return out;
}

std::string formatProperties(const PropertyMap& properties) {
  return formatEntries(properties, '"');
}

// Has to come before AddDatabase, Add and AddToRule, which rely on the rule set here; AddToAll
// does not. The pointers stay valid as further rules are added, since neither map moves its
// elements.
void StatementLists::SelectRule(const std::string& seq) {
  if (sink_) sink_->BeginRule(seq);
  else rule_ = &result_.perRule[seq];
  ruleDatabasesOfRule_ = &ruleDatabases_[seq];
}

// A deque keeps its elements in place when it grows at the end, so views given out earlier stay
// valid.
std::string_view StatementLists::store(std::string statement) {
  return result_.texts.emplace_back(std::move(statement));
}

void StatementLists::emit(std::string_view text, bool toAll, bool toRule) {
  if (sink_) {
    if (toAll) sink_->ToAll(text);
    if (toRule) sink_->ToRule(text);
    return;
  }
  if (toAll) result_.all.push_back(text);
  if (toRule) rule_->push_back(text);
}

// The two lists are checked separately: a database met in rule A and again in rule B goes once to
// the full list and once to each rule's list.
void StatementLists::AddDatabase(std::string statement) {
  bool toAll = !allDatabases_.contains(statement);
  bool toRule = !ruleDatabasesOfRule_->contains(statement);
  if (!toAll && !toRule) return;
  // Kept also for a sink: the sets of statements given refer to it.
  std::string_view text = store(std::move(statement));
  if (toAll) allDatabases_.insert(text);
  if (toRule) ruleDatabasesOfRule_->insert(text);
  emit(text, toAll, toRule);
}

void StatementLists::Add(std::string statement) {
  // For a sink the view points to this call's own string, so it is valid only until the call
  // returns; otherwise the text is stored first.
  emit(sink_ ? std::string_view(statement) : store(std::move(statement)), true, true);
}

void StatementLists::AddToAll(std::string statement) {
  emit(sink_ ? std::string_view(statement) : store(std::move(statement)), true, false);
}

void StatementLists::AddToRule(std::string statement) {
  emit(sink_ ? std::string_view(statement) : store(std::move(statement)), false, true);
}

DDLResult Converter::ToCreateDDL() {
  StatementLists out;
  walk(out);
  return out.Take();
}

void Converter::WriteTo(StatementSink& sink) {
  StatementLists out(sink);
  walk(out);
}

void Converter::walk(StatementLists& out) {
  beginWalk(out);
  for (RuledTables& ruled : dbProvider.GetRuledTablesMap()) {
    if (ruled.Tables.empty()) continue;
    const TableRule& rule = *ruled.Rule;
    // Runs before the filter below, so both skipTable and convertTable can count on it.
    beginRule(rule);
    // A rule's files are begun with its first table written.
    bool begun = false;
    for (const TableColumns& table : ruled.Tables) {
      if (only_ && !only_->contains(table.Table)) {
        skipTable(ruled, table);
        continue;
      }
      // Selected only now, so that a rule whose tables are all left out gets neither a list nor a
      // BeginRule.
      if (!begun) out.SelectRule(rule.Seq);
      begun = true;
      convertTable(ruled, table, out);
    }
  }
}

namespace {

// What key selection needs to know of one key column name.
struct KeyName {
  std::string_view name;
  size_t first = std::string::npos;  // the first column of that name
  bool nullable = false;             // some column of that name is
  bool chosen = false;               // it is in the chosen constraint
};

// The distinct key names of one table. Tables have a handful, so a scan
// beats hashing every column name; a hash index takes over for many.
class KeyNames {
 public:
  void Add(std::string_view name) {
    if (Find(name)) return;
    // The 17th distinct name builds the index from the first 16. Find scans up to 16 names and
    // uses the index from 17 on, so the conditions in both methods have to agree.
    if (names_.size() == kScanLimit) {
      for (size_t i = 0; i < names_.size(); ++i) index_.emplace(names_[i].name, i);
    }
    if (names_.size() >= kScanLimit) index_.emplace(name, names_.size());
    names_.push_back(KeyName{name});
  }
  // The pointer is good only until the next Add, which may move the names.
  KeyName* Find(std::string_view name) {
    if (names_.size() > kScanLimit) {
      auto it = index_.find(name);
      return it == index_.end() ? nullptr : &names_[it->second];
    }
    for (KeyName& key : names_)
      if (key.name == name) return &key;
    return nullptr;
  }

 private:
  static constexpr size_t kScanLimit = 16;
  std::vector<KeyName> names_;
  std::unordered_map<std::string_view, size_t> index_;
};

}  // namespace

// Groups the key names by constraint, marks each name's first column and nullability, takes the
// first fitting constraint and rebuilds the column list around it. With columns a, c, b and a
// primary key (b, a), none nullable, the key is b, a and the columns become b, a, c.
KeySelection Converter::reorderTableColumns(
    const std::vector<KeyColumnUsage*>& keyColumns,
    const std::vector<const Column*>& columns) {
  if (keyColumns.empty()) return {{}, columns};

  // Constraints in order of first occurrence, each with its column names;
  // a table has few, so they are found by a scan.
  struct Constraint {
    std::string_view name;
    std::vector<KeyName*> columns;
  };
  std::vector<Constraint> constraints;
  KeyNames keyNames;
  for (const KeyColumnUsage* usage : keyColumns) keyNames.Add(usage->COLUMN_NAME);
  // Pointers into keyNames stay valid from here on: every name is added.
  for (size_t i = 0; i < keyColumns.size(); ++i) {
    std::string_view constraintName = keyColumns[i]->CONSTRAINT_NAME;
    auto it = std::find_if(constraints.begin(), constraints.end(),
                           [&](const Constraint& c) { return c.name == constraintName; });
    if (it == constraints.end()) it = constraints.insert(constraints.end(), {constraintName, {}});
    it->columns.push_back(keyNames.Find(keyColumns[i]->COLUMN_NAME));
  }

  for (size_t i = 0; i < columns.size(); ++i) {
    KeyName* key = keyNames.Find(columns[i]->COLUMN_NAME);
    if (key == nullptr) continue;
    // For a repeated column name the first position counts, but one nullable occurrence is enough
    // to rule the name out.
    if (key->first == std::string::npos) key->first = i;
    if (columns[i]->IS_NULLABLE == "YES") key->nullable = true;
  }

  const Constraint* chosen = nullptr;
  // A key name without a column does not count as nullable and so does not rule out its
  // constraint.
  for (const Constraint& constraint : constraints)
    if (std::none_of(constraint.columns.begin(), constraint.columns.end(),
                     [](const KeyName* key) { return key->nullable; })) {
      chosen = &constraint;
      break;
    }
  if (chosen == nullptr) return {{}, columns};

  KeySelection selection;
  selection.keyNames.reserve(chosen->columns.size());
  selection.columns.reserve(columns.size());
  for (KeyName* key : chosen->columns) {
    // A key name without a column is left out of the key: MariaDB lists the
    // hidden row_end of a system-versioned table's primary key, which no
    // column list holds. A name listed twice places its column once.
    if (key->first == std::string::npos) continue;
    selection.keyNames.emplace_back(key->name);
    if (!key->chosen) selection.columns.push_back(columns[key->first]);
    key->chosen = true;
  }
  // None of the chosen constraint's names has a column; later constraints are not tried.
  if (selection.keyNames.empty()) return {{}, columns};
  for (const Column* column : columns) {
    const KeyName* key = keyNames.Find(column->COLUMN_NAME);
    if (key == nullptr || !key->chosen) selection.columns.push_back(column);
  }
  return selection;
}

KeySelection Converter::choosePrimaryOrUniqueKey(const TableColumns& table,
                                                 const std::vector<const Column*>& columns) {
  return reorderTableColumns(table.PrimaryKCU.empty() ? table.UniqueKCU : table.PrimaryKCU,
                             columns);
}

// Replays the orderings up to the generator asked for. Only the column order passes from step to
// step; the key names are those of the last step. With columns a, b, c, none nullable, primary key
// (c), unique key (b) and all three bits set, the orders are c, a, b, then b, c, a, then c, b, a.
KeySelection Converter::GeneratorKey(const TableColumns& table, int converterSet,
                                     int generator) {
  KeySelection key{{}, {table.Columns.begin(), table.Columns.end()}};
  if (converterSet & kCorvaneConverter) {
    key = choosePrimaryOrUniqueKey(table, key.columns);
    if (generator == kCorvaneConverter) return key;
  }
  if (converterSet & kExternalConverter) {
    key = reorderTableColumns(table.UniqueKCU, key.columns);
    if (generator == kExternalConverter) return key;
  }
  return choosePrimaryOrUniqueKey(table, key.columns);
}

std::string TargetTableName(const RuledTables& ruled, const Table& table,
                            const IDBSourceProvider& provider) {
  if (ruled.FromShardingSrc || provider.CombineSchemaName())
    return table.GetSchemaPrefixedTableName();
  return table.TABLE_NAME;
}

std::string Converter::targetTableName(const RuledTables& ruled, const Table& table) const {
  return TargetTableName(ruled, table, dbProvider);
}

void Converter::appendCorvaneColumnLines(std::string& out, const TableColumns& table,
                                         const std::vector<const Column*>& columns) const {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += ",\n";
    AppendCorvaneColumnLine(out, mapping->Map(table, *columns[i]));
  }
}

}  // namespace cddl
