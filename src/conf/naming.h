// How a rule names its tables in Corvane: two templates over the source's
// names and a letter case, parsed when the configuration is loaded and
// filled per table by the mapping.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cddl {

// The names a template may use: the source's database, schema and table,
// and the table name the scripts give without a naming rule (merged and
// schema-prefixed names included).
struct SourceNames {
  std::string_view database;
  std::string_view schema;
  std::string_view table;
  std::string_view name;
};

// A text with placeholders "{database}", "{schema}", "{table}" and
// "{name}". Braces only ever delimit placeholders, so a name with a brace
// of its own cannot be written by a template.
class NameTemplate {
 public:
  // The template that gives `placeholder`'s value unchanged.
  static NameTemplate Of(std::string_view placeholder);
  // Parses `text`; on failure gives nothing and sets `reason`.
  static std::optional<NameTemplate> Parse(std::string_view text, std::string& reason);

  std::string Fill(const SourceNames& names) const;
  const std::string& Text() const { return text_; }

 private:
  enum class Slot { kText, kDatabase, kSchema, kTable, kName };
  struct Piece {
    Slot slot;
    std::string text;  // for kText
  };
  std::string text_;
  std::vector<Piece> pieces_;
};

enum class NameCase { kKeep, kLower, kUpper };

// "keep", "lower" or "upper".
std::optional<NameCase> ParseNameCase(std::string_view text);

// A rule's naming: by default the source database and today's name, as
// they are.
struct TableNaming {
  NameTemplate database = NameTemplate::Of("database");
  NameTemplate table = NameTemplate::Of("name");
  NameCase letterCase = NameCase::kKeep;

  // The Corvane database and table of a table with these source names.
  std::string Database(const SourceNames& names) const;
  std::string Table(const SourceNames& names) const;
};

}  // namespace cddl
