/*
 * Turns a mapped selection into SQL statement texts. Converter walks the rules and their tables,
 * and the derived generator adds each table's statements to a StatementLists. That either stores
 * the texts and keeps views of them in the result lists or, given a sink, passes them straight on.
 * The walk's state stays in the converter between calls, so Begin has to come before Write.
 */
#include "render/base.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "render/columns.h"
#include "render/corvane.h"
#include "render/corvane_external.h"
#include "render/flink.h"

namespace cddl {

std::vector<std::unique_ptr<IConverter>> MakeConverters(const Config& config,
                                                        const SourceTraits& traits,
                                                        IDBSourceProvider& facts) {
  std::vector<std::unique_ptr<IConverter>> converters;
  if (traits.converters & kCorvaneConverter)
    converters.push_back(std::make_unique<Corvane>(config, traits, facts));
  if (traits.converters & kExternalConverter)
    converters.push_back(std::make_unique<CorvaneExternal>(config, traits, facts));
  if (traits.converters & kFlinkConverter)
    converters.push_back(std::make_unique<Flink>(config, traits, facts));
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

void StatementLists::SelectRule(const std::string& seq) {
  // With a sink, rule_ stays null and emit returns before using it. Without one, the map keeps its
  // elements in place as rules are added, so the pointer stays good.
  if (sink_) sink_->BeginRule(seq);
  else rule_ = &result_.perRule[seq];
  ruleDatabasesOfRule_ = &ruleDatabases_[seq];
}

std::string_view StatementLists::store(std::string statement) {
  // A deque that grows at its end leaves the strings it holds where they are, so views given out
  // earlier stay valid.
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

void StatementLists::AddDatabase(std::string statement) {
  // Both lookups come before the text is moved away. When a second rule needs a database the first
  // has already created, toAll is false and toRule true, so the statement goes to that rule's list
  // alone.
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
  // A sink gets a view of the argument, which is good only during the call.
  emit(sink_ ? std::string_view(statement) : store(std::move(statement)), true, true);
}

void StatementLists::AddToAll(std::string statement) {
  emit(sink_ ? std::string_view(statement) : store(std::move(statement)), true, false);
}

void StatementLists::AddToRule(std::string statement) {
  emit(sink_ ? std::string_view(statement) : store(std::move(statement)), false, true);
}

void Converter::Begin(StatementSink& sink) {
  out_.emplace(sink);
  // Null matches no rule, so the first rule with tables is begun anew even if the last walk ended
  // with it.
  rule_ = nullptr;
  beginWalk(*out_);
}

DDLResult Converter::ToCreateDDL(const MappedSelection& selection) {
  out_.emplace();
  rule_ = nullptr;
  beginWalk(*out_);
  Write(selection);
  DDLResult result = out_->Take();
  out_.reset();
  return result;
}

void Converter::Write(const MappedSelection& part) {
  StatementLists& out = *out_;
  for (const MappedRule& rule : part) {
    if (rule.tables.empty()) continue;
    // A part may go on with the rule the one before it ended with.
    if (rule.ruled != rule_) {
      // Rules are told apart by address: when five tables of one rule come as three and then two,
      // the second part finds the same pointer, so beginRule runs once and ruleBegun_ keeps its
      // value.
      rule_ = rule.ruled;
      ruleBegun_ = false;
      beginRule(*rule_->Rule);
    }
    for (const MappedTable& table : rule.tables) {
      if ((only_ && !only_->contains(table.source->Table)) || !writesTable(table)) {
        skipTable(table);
        continue;
      }
      // A rule's files are begun with its first table written.
      if (!ruleBegun_) out.SelectRule(rule_->Rule->Seq);
      ruleBegun_ = true;
      convertTable(table, out);
    }
  }
}

// `columns` holds indexes into table.columns, which must be in range; no separator follows the
// last line.
void Converter::appendCorvaneColumnLines(std::string& out, const MappedTable& table,
                                         const std::vector<uint32_t>& columns) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += ",\n";
    AppendCorvaneColumnLine(out, table.columns[columns[i]]);
  }
}

}  // namespace cddl
