#include "convert/base.h"

#include <fmt/format.h>

#include <iterator>

#include "convert/corvane.h"
#include "convert/corvane_external.h"
#include "convert/flink.h"

namespace cddl {

std::vector<std::unique_ptr<IConverter>> MakeConverters(
    int converterSet, Config& config, IDBSourceProvider& provider,
    const Time& now) {
  std::vector<std::unique_ptr<IConverter>> converters;
  // Later generators see the column order earlier ones stored, so this
  // order is part of the result.
  if (converterSet & kCorvaneConverter)
    converters.push_back(std::make_unique<Corvane>(config, provider, now));
  if (converterSet & kExternalConverter)
    converters.push_back(std::make_unique<CorvaneExternal>(config, provider));
  if (converterSet & kFlinkConverter)
    converters.push_back(std::make_unique<Flink>(config, provider));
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

std::string formatProperties(const PropertyMap& properties) {
  std::string out;
  for (const auto& [key, value] : properties) {
    if (!out.empty()) out += ",\n";
    fmt::format_to(std::back_inserter(out), "  \"{}\" = \"{}\"",
                   EscapeDoubleQuoted(key), EscapeDoubleQuoted(value));
  }
  return out;
}

void StatementLists::SelectRule(const std::string& seq) {
  rule_ = &result_.perRule[seq];
  ruleDatabasesOfRule_ = &ruleDatabases_[seq];
}

void StatementLists::AddDatabase(const std::string& statement) {
  if (allDatabases_.insert(statement).second) result_.all.push_back(statement);
  if (ruleDatabasesOfRule_->insert(statement).second) rule_->push_back(statement);
}

void StatementLists::Add(const std::string& statement) {
  result_.all.push_back(statement);
  rule_->push_back(statement);
}

void StatementLists::AddToAll(const std::string& statement) {
  result_.all.push_back(statement);
}

void StatementLists::AddToRule(const std::string& statement) {
  rule_->push_back(statement);
}

DDLResult Converter::ToCreateDDL() {
  StatementLists out;
  beginWalk(out);
  for (RuledTables& ruled : dbProvider.GetRuledTablesMap()) {
    if (ruled.Tables.empty()) continue;
    const TableRule& rule = *ruled.Rule;
    beginRule(rule);
    out.SelectRule(rule.Seq);
    for (TableColumns& table : ruled.Tables) convertTable(rule, table, out);
  }
  return out.Take();
}

KeySelection Converter::reorderTableColumns(
    const std::vector<KeyColumnUsage*>& keyColumns,
    const std::vector<Column*>& columns) {
  // Constraints in order of first occurrence, each with its column names.
  std::vector<std::vector<std::string_view>> constraints;
  std::unordered_map<std::string_view, size_t> constraintIndex;
  for (const KeyColumnUsage* usage : keyColumns) {
    auto [it, added] =
        constraintIndex.try_emplace(usage->CONSTRAINT_NAME, constraints.size());
    if (added) constraints.emplace_back();
    constraints[it->second].push_back(usage->COLUMN_NAME);
  }

  std::unordered_set<std::string_view> nullable;
  for (const Column* column : columns)
    if (column->IS_NULLABLE == "YES") nullable.insert(column->COLUMN_NAME);

  const std::vector<std::string_view>* chosen = nullptr;
  for (const auto& names : constraints) {
    bool qualifies = true;
    for (std::string_view name : names)
      if (nullable.contains(name)) {
        qualifies = false;
        break;
      }
    if (qualifies) {
      chosen = &names;
      break;
    }
  }
  if (chosen == nullptr) return {{}, columns};

  KeySelection selection;
  std::unordered_map<std::string_view, size_t> firstByName;
  for (size_t i = 0; i < columns.size(); ++i)
    firstByName.try_emplace(columns[i]->COLUMN_NAME, i);
  std::unordered_set<std::string_view> keyNames;
  std::vector<bool> placed(columns.size(), false);
  for (std::string_view name : *chosen) {
    selection.keyNames.emplace_back(name);
    keyNames.insert(name);
    // A key name without a column places nothing; a name listed twice
    // places its column once.
    auto it = firstByName.find(name);
    if (it == firstByName.end() || placed[it->second]) continue;
    placed[it->second] = true;
    selection.columns.push_back(columns[it->second]);
  }
  for (Column* column : columns)
    if (!keyNames.contains(column->COLUMN_NAME))
      selection.columns.push_back(column);
  return selection;
}

KeySelection Converter::selectPrimaryOrUniqueKey(TableColumns& table) {
  KeySelection selection;
  if (!table.PrimaryKCU.empty())
    selection = reorderTableColumns(table.PrimaryKCU, table.Columns);
  else if (!table.UniqueKCU.empty())
    selection = reorderTableColumns(table.UniqueKCU, table.Columns);
  else
    selection.columns = table.Columns;
  table.Columns = selection.columns;
  return selection;
}

KeySelection Converter::selectUniqueKey(TableColumns& table) {
  KeySelection selection = reorderTableColumns(table.UniqueKCU, table.Columns);
  table.Columns = selection.columns;
  return selection;
}

std::string Converter::targetTableName(const TableRule& rule,
                                       const Table& table) const {
  if (rule.FromShardingSrc || dbProvider.CombineSchemaName())
    return table.GetSchemaPrefixedTableName();
  return table.TABLE_NAME;
}

std::string Converter::corvaneColumnLines(TableColumns& table) {
  std::string lines;
  for (size_t i = 0; i < table.Columns.size(); ++i) {
    if (i > 0) lines += ",\n";
    lines += dbProvider.FormatCorvaneColumnDef(*table.Table, *table.Columns[i]);
  }
  return lines;
}

}  // namespace cddl
