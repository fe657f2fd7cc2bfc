/*
 * Maps one source column to the column the scripts write, and puts into words what that changed.
 * Map takes the provider's mapping first and then lets a matching type rule overwrite the types;
 * the rule's Seq stays in typeRule, which MappingNotes reads later to tell a chosen type from a
 * mapped one. SourceType and DefaultValue serve both halves, so rules and notes judge the same
 * text. The helpers in the unnamed namespace compare lower-cased type names, many by substring, so
 * that one test covers several spellings.
 */
#include "convert/mapping.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "common/text.h"

namespace cddl {
namespace {


std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
  // above 127 are where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool IsDecimalType(std::string_view dataType) {
  std::string type = Lower(dataType);
  // Searching for substrings lets wrapped types count too, such as "Nullable(Decimal(10, 2))".
  return Contains(type, "numeric") || Contains(type, "decimal") || Contains(type, "number");
}

// Types whose natural target is a character string: only other types
// landing on STRING are a fallback worth a note.
bool IsCharacterType(std::string_view dataType) {
  std::string type = Lower(dataType);
  // "set" and "long" must match the whole name: as substrings they would also catch types like
  // "longblob" or "long raw".
  return Contains(type, "char") || Contains(type, "text") || Contains(type, "string") ||
         Contains(type, "clob") || Contains(type, "enum") || type == "set" ||
         type == "long";
}

bool IsUnsignedType(std::string_view sourceType) {
  std::string type = Lower(sourceType);
  // "uint" counts only at the start or directly inside Nullable, so an "Array(UInt8)" is not taken
  // for an unsigned number.
  return Contains(type, "unsigned") || type.starts_with("uint") ||
         type.starts_with("nullable(uint");
}

// A source default without its quotes and a PostgreSQL-style cast, for
// telling a rewritten default from the same value written anew.
std::string PlainDefault(std::string_view value) {
  if (value.starts_with('\'')) {
    // Searching from the end keeps a "'::" inside the quoted text from being taken for the cast.
    // 'abc'::text finds it at 4 and is cut to 'abc'. A match at 0 is the opening quote itself, and
    // cutting there would leave a lone quote.
    size_t cast = value.rfind("'::");
    if (cast != std::string_view::npos && cast > 0) value = value.substr(0, cast + 1);
    if (value.size() >= 2 && value.ends_with('\'')) {
      std::string out;
      std::string_view inner = value.substr(1, value.size() - 2);
      for (size_t k = 0; k < inner.size(); ++k) {
        out += inner[k];
        // A doubled quote stands for one: 'it''s' becomes it's.
        if (inner[k] == '\'' && k + 1 < inner.size() && inner[k + 1] == '\'') ++k;
      }
      return out;
    }
  }
  return std::string(value);
}

// DECIMAL(p, s) of a target type: precision and scale, or nothing.
std::optional<std::pair<uint64_t, uint64_t>> DecimalOf(std::string_view type) {
  // DECIMAL(38, 10) gives {38, 10} and DECIMAL(10) gives {10, 0}. A type without parentheses gives
  // nothing, so callers cannot mistake it for precision 0.
  std::string lower = Lower(type);
  if (!lower.starts_with("decimal")) return std::nullopt;
  size_t open = lower.find('(');
  if (open == std::string::npos) return std::nullopt;
  uint64_t precision = 0, scale = 0;
  size_t k = open + 1;
  for (; k < lower.size() && std::isdigit(static_cast<unsigned char>(lower[k])); ++k)
    precision = precision * 10 + static_cast<uint64_t>(lower[k] - '0');
  size_t comma = lower.find(',', k);
  if (comma != std::string::npos) {
    // With only blanks after the comma k becomes npos, which fails the loop's bound check and
    // leaves the scale at 0.
    k = lower.find_first_not_of(' ', comma + 1);
    for (; k < lower.size() && std::isdigit(static_cast<unsigned char>(lower[k])); ++k)
      scale = scale * 10 + static_cast<uint64_t>(lower[k] - '0');
  }
  return std::make_pair(precision, scale);
}

// Whether a column of Corvane type `type` can hold the default `value`.
bool TypeHolds(std::string_view type, std::string_view value) {
  // The length or precision is cut off for the comparison; the char branch below reads it again
  // from `type`.
  std::string name = Lower(type.substr(0, type.find('(')));
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  std::string_view unsigned_ = value.starts_with('-') ? value.substr(1) : value;
  if (name == "tinyint" || name == "smallint" || name == "int" || name == "bigint" ||
      name == "largeint")
    return !unsigned_.empty() && std::all_of(unsigned_.begin(), unsigned_.end(), digit);
  if (name == "boolean") return value == "0" || value == "1" || value == "true" || value == "false";
  if (name == "float" || name == "double" || name == "decimal" || name == "decimalv3") {
    char* end = nullptr;
    std::string text(value);
    std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so the whole text must be consumed: "1.5"
    // passes, "1.5x" and the empty text do not.
    return !text.empty() && end == text.c_str() + text.size();
  }
  // The length is tested first because the indexing after it needs at least 8 characters.
  if (name == "date") return value.size() == 10 && value[4] == '-' && value[7] == '-';
  if (name == "datetime")
    return value == "CURRENT_TIMESTAMP" || (value.size() >= 10 && value[4] == '-' && value[7] == '-');
  if (name == "char" || name == "varchar") {
    size_t open = type.find('(');
    if (open == std::string_view::npos) return true;
    // strtoull stops at the closing parenthesis, so varchar(10) gives 10. The value's size is
    // counted in bytes, not characters.
    return value.size() <= std::strtoull(std::string(type.substr(open + 1)).c_str(), nullptr, 10);
  }
  return true;
}

}  // namespace

// The type as the catalog gave it: the full type text where the source has
// one, else the type name with the length or precision that goes with it.
std::string SourceType(const Column& column) {
  if (!column.COLUMN_TYPE.empty()) return column.COLUMN_TYPE;
  std::string type = column.DATA_TYPE;
  std::string lower = Lower(type);
  // For these two names the type name alone says little, so the UDT name is added, as in "ARRAY
  // _int4".
  if (type == "ARRAY" || type == "USER-DEFINED") {
    if (!column.UDT_NAME.empty()) type += " " + column.UDT_NAME;
  } else if (column.CHARACTER_MAXIMUM_LENGTH > 0 &&
             (Contains(lower, "char") || Contains(lower, "bit"))) {
    type += fmt::format("({})", column.CHARACTER_MAXIMUM_LENGTH);
  } else if (column.NUMERIC_PRECISION > 0 && IsDecimalType(type)) {
    // A numeric of precision 10 and scale 2 becomes "numeric(10,2)"; precision 0 leaves the bare
    // name.
    type += fmt::format("({},{})", column.NUMERIC_PRECISION, column.NUMERIC_SCALE);
  }
  return type;
}

// The value of a default clause ("DEFAULT <value>"): a double-quoted text
// without its quotes and escapes, else the text as it stands.
std::optional<std::string> DefaultValue(std::string_view clause) {
  constexpr std::string_view kDefault = "DEFAULT ";
  if (!clause.starts_with(kDefault)) return std::nullopt;
  std::string_view rest = clause.substr(kDefault.size());
  // An unquoted value is returned whole, so DEFAULT CURRENT_TIMESTAMP gives CURRENT_TIMESTAMP.
  if (!rest.starts_with('"')) return std::string(rest);
  std::string value;
  for (size_t k = 1; k < rest.size() && rest[k] != '"'; ++k) {
    // Stepping over the backslash here keeps an escaped quote from ending the loop: "a\"b" gives
    // a"b.
    if (rest[k] == '\\' && k + 1 < rest.size()) ++k;
    value += rest[k];
  }
  return value;
}

std::string ShownType(const MappedColumn& column) {
  std::string_view type = column.type;
  // Two blanks in a row mark where a word was taken out, so the text is cut there: "BIGINT  " and
  // "BIGINT  ZEROFILL" both show as BIGINT. Without such a gap find gives npos and the whole type
  // stays.
  return std::string(TrimBlanks(type.substr(0, type.find("  "))));
}

ColumnMapping::ColumnMapping(const Config& config, const IDBSourceProvider& provider)
    : provider_(provider), rules_(config) {}

MappedColumn ColumnMapping::Map(const TableColumns& table, const Column& column) const {
  MappedColumn mapped = provider_.Map(*table.Table, column);
  if (rules_.empty()) return mapped;
  const Table& names = table.FirstShard != nullptr ? *table.FirstShard : *table.Table;
  // Rules are matched against the source type, never the mapped one, so a change in the provider's
  // mapping does not alter which rule applies.
  const TypeRule* rule = rules_.Match(names, column, SourceType(column));
  if (rule == nullptr) return mapped;
  // Set even when the rule changes only one of the two types; MappingNotes then leaves out its
  // fallback, decimal and unsigned notes for both.
  mapped.typeRule = rule->Seq;
  if (!rule->TargetType.empty()) {
    mapped.type = rule->TargetType;
    // The rest of the line stays as mapped, but for a default the new type
    // cannot hold.
    std::optional<std::string> value = DefaultValue(mapped.defaultClause);
    // The new type must already be in place here. A rule that makes a text column INT keeps the
    // default "5" but clears "abc", and MappingNotes then reports that default as dropped.
    if (value && !TypeHolds(mapped.type, *value)) mapped.defaultClause.clear();
  }
  // A kind without Flink lines has no Flink type to replace.
  if (!rule->FlinkType.empty() && !mapped.flinkType.empty()) mapped.flinkType = rule->FlinkType;
  return mapped;
}

// An empty result means nothing to point out, which ListSelection relies on when it counts changed
// columns. The notes on defaults, nullability and shards apply whether or not a rule set the type.
std::vector<std::string> MappingNotes(const Column& column, const MappedColumn& mapped,
                                      size_t shards, bool flink) {
  std::string type = ShownType(mapped);
  // Left empty without Flink output, so the Flink fallback below cannot fire.
  std::string_view flinkType = flink ? std::string_view(mapped.flinkType) : "";

  std::vector<std::string> notes;
  if (!mapped.typeRule.empty()) {
    // The person chose the types: no fallback or widening to point out.
    notes.push_back(fmt::format("type set by [type-rule.{}]", mapped.typeRule));
  } else {
    bool character = IsCharacterType(column.DATA_TYPE);
    if (type == "STRING" && !character)
      notes.push_back("type fell back to STRING");
    else if (flinkType == "STRING" && !character)
      notes.push_back("Flink type fell back to STRING");
    // Precision 0 means the source named none, so there is nothing to compare and the target's
    // fixed size is reported instead. Otherwise both parts are checked: numeric(65,30) mapped to
    // DECIMAL(38,10) yields a precision note from 65 to 38 and a scale note from 30 to 10.
    if (auto decimal = DecimalOf(type); decimal && column.NUMERIC_PRECISION == 0) {
      if (IsDecimalType(column.DATA_TYPE))
        notes.push_back(fmt::format("no precision at the source, fixed at {}", type));
    } else if (decimal) {
      if (decimal->first < column.NUMERIC_PRECISION)
        notes.push_back(fmt::format("precision clamped from {} to {}", column.NUMERIC_PRECISION,
                                    decimal->first));
      if (decimal->second < column.NUMERIC_SCALE)
        notes.push_back(
            fmt::format("scale cut from {} to {}", column.NUMERIC_SCALE, decimal->second));
    }
    if (IsUnsignedType(SourceType(column)))
      notes.push_back(fmt::format("unsigned widened to {}", type));
  }
  std::optional<std::string> written = DefaultValue(mapped.defaultClause);
  // The first branch handles a missing clause, so *written is only read when it has a value.
  // PlainDefault strips the source's quoting first: 'abc'::text against "abc" gives no note, while
  // now() against CURRENT_TIMESTAMP does.
  if (column.COLUMN_DEFAULT && !written)
    notes.push_back(fmt::format("default {} dropped", *column.COLUMN_DEFAULT));
  else if (column.COLUMN_DEFAULT && PlainDefault(*column.COLUMN_DEFAULT) != *written)
    notes.push_back(fmt::format("default rewritten from {} to \"{}\"", *column.COLUMN_DEFAULT,
                                *written));
  // Both spellings count as nullable; any other text is read as NOT NULL.
  bool sourceNullable = column.IS_NULLABLE == "YES" || column.IS_NULLABLE == "1";
  if (mapped.nullable != sourceNullable)
    notes.push_back(fmt::format("NULL clause changed from {} to {}",
                                sourceNullable ? "NULL" : "NOT NULL",
                                mapped.nullable ? "NULL" : "NOT NULL"));
  if (shards > 1) notes.push_back(fmt::format("shard merged from {} tables", shards));
  return notes;
}

}  // namespace cddl
