/*
 * Compiles the patterns of the configured type rules once, finds the first rule that fits a column
 * and remembers which rules were ever found; apart from that, it tells whether a Corvane type can
 * stand in a key. rules_ and matched_ run in parallel: an index names the same rule in both. Match
 * sets the flags that Unmatched and WarnUnmatched read, so their answer is final only after the
 * last Match.
 */
#include "map/type_rules.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include <array>
#include <string>

#include "common/patterns.h"

namespace cddl {
namespace {

// Every text matches ".*": such a pattern is not evaluated.
const CompiledPattern* Compile(const std::string& pattern) {
  // The address is kept as long as the TypeRules lives, so the compiled pattern must stay in place
  // that long.
  return pattern == ".*" ? nullptr : &CompilePattern(pattern);
}

bool Matches(const CompiledPattern* pattern, std::string_view text) {
  return pattern == nullptr || MatchPattern(*pattern, text);
}

// The types no key column may have.
constexpr std::array<std::string_view, 7> kKeylessTypes{"FLOAT", "DOUBLE", "STRING", "JSON",
                                                         "ARRAY", "MAP",    "STRUCT"};

}  // namespace

// Atomics can be neither copied nor moved, so matched_ gets its full size here and cannot grow
// along with rules_.
TypeRules::TypeRules(const Config& config) : matched_(config.TypeRules.size()) {
  rules_.reserve(config.TypeRules.size());
  for (const TypeRule& rule : config.TypeRules)
    rules_.push_back(Compiled{.rule = &rule,
                              .sourceType = Compile(rule.SourceType),
                              .database = Compile(rule.DatabasePattern),
                              .schema = Compile(rule.SchemaPattern),
                              .table = Compile(rule.TablePattern),
                              .column = Compile(rule.ColumnPattern)});
}

const TypeRule* TypeRules::Match(const Table& table, const Column& column,
                                 std::string_view sourceType) const {
  return Match(table.TABLE_CATALOG, table.TABLE_SCHEMA, table.TABLE_NAME, column.COLUMN_NAME,
               sourceType);
}

const TypeRule* TypeRules::Match(std::string_view database, std::string_view schema,
                                 std::string_view table, std::string_view column,
                                 std::string_view sourceType) const {
  // The order of the rules is their precedence: a broad rule placed before a narrow one takes its
  // columns, and the narrow one may then be reported as unmatched.
  for (size_t i = 0; i < rules_.size(); ++i) {
    const Compiled& rule = rules_[i];
    // The type first: it is what tells most rules apart.
    if (!Matches(rule.sourceType, sourceType) || !Matches(rule.column, column) ||
        !Matches(rule.table, table) || !Matches(rule.schema, schema) ||
        !Matches(rule.database, database))
      continue;
    // Read before writing, so that threads matching the same rule do not
    // keep taking the flag's cache line from each other.
    if (!matched_[i].load(std::memory_order_relaxed))
      matched_[i].store(true, std::memory_order_relaxed);
    return rule.rule;
  }
  return nullptr;
}

std::vector<const TypeRule*> TypeRules::Unmatched() const {
  std::vector<const TypeRule*> out;
  for (size_t i = 0; i < rules_.size(); ++i)
    if (!matched_[i].load(std::memory_order_relaxed)) out.push_back(rules_[i].rule);
  return out;
}

void TypeRules::WarnUnmatched() const {
  for (const TypeRule* rule : Unmatched())
    LOG(WARNING) << fmt::format("type rule [type-rule.{}] (source_type \"{}\") matched no column",
                                rule->Seq, rule->SourceType);
}

bool KeyCapable(std::string_view corvaneType) {
  size_t start = corvaneType.find_first_not_of(' ');
  if (start == std::string_view::npos) return true;
  std::string_view rest = corvaneType.substr(start);
  // "decimal(10,2)" gives "DECIMAL", which is capable; " array<int>" gives "ARRAY", which is not.
  // Without a delimiter the whole rest is the name.
  std::string name(rest.substr(0, rest.find_first_of("(< ")));
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (std::string_view keyless : kKeylessTypes)
    if (name == keyless) return false;
  return true;
}

}  // namespace cddl
